// What the built-in test pages offer the program. The main window and the two
// mains compose them into the objects they create.
#pragma once

#include "browser/browser_message_delegate.h"
#include "renderer/process_delegates.h"

// The browser-side delegates of the binding, dialog and window tests, in that
// order, and the one that starts the DOM test; each adds one to the set.
void CreateBrowserMessageDelegates(BrowserMessageDelegateSet& delegates);

// The render-process delegates of the DOM and performance tests, in that
// order (after the focus report, which the application object adds).
void CreateTestPageRenderDelegates(RenderProcessDelegateSet& delegates);

// The scheme handler factories of the test pages (browser process, after the
// engine has started).
void RegisterSchemeFactories();
