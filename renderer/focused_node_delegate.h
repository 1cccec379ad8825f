// Tells the browser process when focus moves between nodes that take typing
// and nodes that do not.
#pragma once

#include "renderer/process_delegates.h"

class FocusedNodeDelegate : public RenderProcessDelegate {
 public:
  void OnFocusedNodeChanged(CefRefPtr<ClientProcessApp> app, CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) override;

 private:
  // Shared by every browser of the process; never reset.
  bool last_focus_editable = false;
};

void CreateFocusedNodeDelegate(RenderProcessDelegateSet& delegates);
