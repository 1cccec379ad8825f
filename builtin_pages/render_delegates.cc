#include "builtin_pages/builtin_pages.h"

void CreateTestPageRenderDelegates(RenderProcessDelegateSet&) {
  // The DOM-test and performance-test delegates join with their pages.
}
