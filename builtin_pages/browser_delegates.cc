// The browser-side delegates of the built-in test pages.
#include "browser/browser_message_delegate.h"

void CreateBrowserMessageDelegates(BrowserMessageDelegateSet& /*delegates*/) {}
