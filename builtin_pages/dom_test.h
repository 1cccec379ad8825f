// The DOM test: on "DOMTest.Message" from the browser process, clicks on the
// main frame's element "button" write a sentence about the click and the
// page's selection into the first child of the element "description".
#pragma once

#include <string>

#include "browser/browser_message_delegate.h"
#include "cef/cef_dom.h"
#include "renderer/process_delegates.h"

inline constexpr char kDomTestMessage[] = "DOMTest.Message";

// "You clicked the <value> button. " and what is selected.
std::string BuildClickSentence(CefRefPtr<CefDOMNode> target, CefRefPtr<CefDOMDocument> document);

class DomClickListener : public CefDOMEventListener {
 public:
  void HandleEvent(CefRefPtr<CefDOMEvent> event) override;
};

// Attaches its listener to the document's element "button".
class DomTestVisitor : public CefDOMVisitor {
 public:
  explicit DomTestVisitor(CefRefPtr<CefDOMEventListener> listener) : listener_(listener) {}
  void Visit(CefRefPtr<CefDOMDocument> document) override;

 private:
  CefRefPtr<CefDOMEventListener> listener_;
};

// Renderer side. One listener for every visit: a repeated message finds it
// attached already and adds no second one.
class DomTestDelegate : public RenderProcessDelegate {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ClientProcessApp> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;

 private:
  const CefRefPtr<CefDOMEventListener> listener_ = new DomClickListener();
};

void CreateDomTestDelegates(RenderProcessDelegateSet& delegates);

// Browser side: the DOM test page asks, once it has loaded, with a message of
// the same name; the browser process answers with "DOMTest.Message" to that
// page's renderer.
class DomTestStartDelegate : public BrowserMessageDelegate {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler> handler, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;
};

void CreateDomTestStartDelegates(BrowserMessageDelegateSet& delegates);
