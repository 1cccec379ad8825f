// The render-process delegates every renderer gets.
#include "renderer/client_process_app.h"
#include "renderer/focused_node_delegate.h"

void CreateRenderProcessDelegates(RenderProcessDelegateSet& delegates) {
  CreateFocusedNodeDelegate(delegates);
  // The DOM-test and performance-test delegates join with the test pages.
}
