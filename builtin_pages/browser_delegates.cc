#include "builtin_pages/binding_test.h"
#include "builtin_pages/builtin_pages.h"

void CreateBrowserMessageDelegates(BrowserMessageDelegateSet& delegates) {
  CreateBindingTestDelegates(delegates);
  // The dialog and window tests join with their pages.
}
