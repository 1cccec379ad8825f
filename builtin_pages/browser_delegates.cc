// The browser-side delegates of the built-in test pages.
#include "builtin_pages/binding_test.h"

void CreateBrowserMessageDelegates(BrowserMessageDelegateSet& delegates) {
  CreateBindingTestDelegates(delegates);
  // The dialog and window tests join with their pages.
}
