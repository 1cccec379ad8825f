/*
 * Makes a click on a page's button describe itself in the page. A message makes the delegate send
 * a visitor to the main frame, the visitor attaches the delegate's long-lived listener to the
 * button, and each later click builds the sentence from the document as it is then and writes it
 * out. Nodes and documents are used only within the callback that receives them; the listener is
 * what outlives a visit.
 */
#include "builtin_pages/dom_test.h"

#include "cef/cef_browser.h"

namespace {

// The id of the element holding node, else that element's name. A node
// outside any element (no parent) is named itself.
std::string SelectionNodeName(CefRefPtr<CefDOMNode> node) {
  if (!node) return {};
  // A selection often starts in a text node, which has no id, so its parent stands in for it.
  if (!node->IsElement()) {
    if (CefRefPtr<CefDOMNode> parent = node->GetParent()) node = parent;
  }
  if (node->IsElement() && node->HasElementAttribute("id")) return node->GetElementAttribute("id");
  return node->GetName();
}

}  // namespace

std::string BuildClickSentence(CefRefPtr<CefDOMNode> target, CefRefPtr<CefDOMDocument> document) {
  // With value "Go" and a selection from offset 2 to 5 inside an element with id "p", the result
  // is "You clicked the Go button. The selection is from p:2 to p:5".
  std::string sentence = "You clicked the " + (target ? target->GetElementAttribute("value") : std::string()) +
                         " button. ";
  if (document && document->HasSelection()) {
    sentence += "The selection is from " + SelectionNodeName(document->GetSelectionStartNode()) + ":" +
                std::to_string(document->GetSelectionStartOffset()) + " to " +
                SelectionNodeName(document->GetSelectionEndNode()) + ":" +
                std::to_string(document->GetSelectionEndOffset());
  } else {
    sentence += "Nothing is selected.";
  }
  return sentence;
}

void DomClickListener::HandleEvent(CefRefPtr<CefDOMEvent> event) {
  CefRefPtr<CefDOMDocument> document = event->GetDocument();
  if (!document) return;
  const std::string sentence = BuildClickSentence(event->GetTarget(), document);
  CefRefPtr<CefDOMNode> description = document->GetElementById("description");
  if (!description) return;
  // The sentence goes into a child node that already exists; an element without children stays
  // empty.
  if (CefRefPtr<CefDOMNode> text = description->GetFirstChild()) text->SetValue(sentence);
}

void DomTestVisitor::Visit(CefRefPtr<CefDOMDocument> document) {
  if (CefRefPtr<CefDOMNode> button = document->GetElementById("button"))
    button->AddEventListener("click", listener_, false);
}

bool DomTestDelegate::OnProcessMessageReceived(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser> browser,
                                               CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (message->GetName() != kDomTestMessage) return false;
  if (CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr)
    frame->VisitDOM(new DomTestVisitor(listener_));
  // The name alone decides this result: the message counts as handled even when there was no frame
  // to visit.
  return true;
}

void CreateDomTestDelegates(RenderProcessDelegateSet& delegates) { delegates.insert(new DomTestDelegate()); }
