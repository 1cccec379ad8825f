/*
 * Names the caller on stderr before aborting, so a wrong-thread call can be traced.
 */
#include "browser/ui_thread.h"

#include <cstdio>
#include <cstdlib>

#include "cef/cef_app.h"

void RequireUiThread(const char* where) {
  if (CefCurrentlyOn(TID_UI)) return;
  std::fprintf(stderr, "quorvel: %s called off the UI thread\n", where);
  std::abort();
}
