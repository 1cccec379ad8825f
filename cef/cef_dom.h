// The page's document as the renderer side sees it.
#pragma once

#include "cef/cef_base.h"

class CefDOMDocument;
class CefDOMEvent;
class CefDOMEventListener;

// A node of a document. Nodes handed to a visitor are only valid during the
// visit; a node that stands for less (the focus report's) answers the rest
// with nothing.
class CefDOMNode : public virtual CefBase {
 public:
  virtual bool IsEditable() = 0;

  virtual bool IsElement() { return false; }
  // The node's name: the upper-case tag name of an HTML element, "#text"
  // for a text node.
  virtual CefString GetName() { return {}; }
  // Sets the value of a text node; false for nodes without one.
  virtual bool SetValue(const CefString& /*value*/) { return false; }
  virtual CefRefPtr<CefDOMNode> GetParent() { return nullptr; }
  virtual CefRefPtr<CefDOMNode> GetFirstChild() { return nullptr; }
  virtual bool HasElementAttribute(const CefString& /*name*/) { return false; }
  // Empty when the attribute is absent.
  virtual CefString GetElementAttribute(const CefString& /*name*/) { return {}; }
  // Adding the same listener for the same type and phase again adds nothing,
  // as the document's own addEventListener does for the same function.
  virtual void AddEventListener(const CefString& /*event_type*/, CefRefPtr<CefDOMEventListener> /*listener*/,
                                bool /*use_capture*/) {}
};

class CefDOMDocument : public virtual CefBase {
 public:
  virtual CefRefPtr<CefDOMNode> GetElementById(const CefString& id) = 0;
  // Whether a range of the document is selected (a caret alone is not).
  virtual bool HasSelection() = 0;
  virtual CefRefPtr<CefDOMNode> GetSelectionStartNode() = 0;
  virtual int GetSelectionStartOffset() = 0;
  virtual CefRefPtr<CefDOMNode> GetSelectionEndNode() = 0;
  virtual int GetSelectionEndOffset() = 0;
};

class CefDOMEvent : public virtual CefBase {
 public:
  virtual CefRefPtr<CefDOMDocument> GetDocument() = 0;
  virtual CefRefPtr<CefDOMNode> GetTarget() = 0;
};

class CefDOMEventListener : public virtual CefBase {
 public:
  virtual void HandleEvent(CefRefPtr<CefDOMEvent> event) = 0;
};

class CefDOMVisitor : public virtual CefBase {
 public:
  virtual void Visit(CefRefPtr<CefDOMDocument> document) = 0;
};
