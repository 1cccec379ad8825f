/*
 * Turns focus changes into a message to the browser process, sent just when editability differs
 * from the last report.
 */
#include "renderer/focused_node_delegate.h"

void FocusedNodeDelegate::OnFocusedNodeChanged(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode> node) {
  // A null node counts as not editable, so losing focus from a text field is reported.
  bool editable = node && node->IsEditable();
  if (editable == last_focus_editable) return;
  last_focus_editable = editable;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
  message->GetArgumentList()->SetBool(0, editable);
  browser->SendProcessMessage(PID_BROWSER, message);
}

void CreateFocusedNodeDelegate(RenderProcessDelegateSet& delegates) { delegates.insert(new FocusedNodeDelegate()); }
