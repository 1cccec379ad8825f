/*
 * Gathers the browser-side message delegates of the test pages into the caller's set by calling
 * each page's own creation function.
 */
#include "builtin_pages/binding_test.h"
#include "builtin_pages/builtin_pages.h"
#include "builtin_pages/dialog_test.h"
#include "builtin_pages/dom_test.h"
#include "builtin_pages/window_test.h"

void CreateBrowserMessageDelegates(BrowserMessageDelegateSet& delegates) {
  CreateBindingTestDelegates(delegates);
  CreateDialogTestDelegates(delegates);
  CreateWindowTestDelegates(delegates);
  CreateDomTestStartDelegates(delegates);
}
