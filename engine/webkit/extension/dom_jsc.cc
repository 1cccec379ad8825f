// Documents, nodes and events on JavaScriptCore, in a script world of the
// extension's own. The deprecated DOM bindings of the engine are not used.
#include "engine/webkit/extension/dom_jsc.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace quorvel::renderer {
namespace {

// Made on the first call and kept for the life of the process. Each call must return the same
// world: the listener keys that AddEventListener leaves on nodes are found again on a later visit
// only because that visit uses this world too.
WebKitScriptWorld* DomWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("quorvel-dom");
  return world;
}

// Property and method access that never leaves an exception behind.
JSCValue* Property(JSCValue* object, const char* name) {
  // Null and non-object values are accepted, so lookups can be chained unchecked: a null range
  // gives a null node, which Wrap passes on as null.
  if (!object || !jsc_value_is_object(object)) return nullptr;
  JSCValue* v = jsc_value_object_get_property(object, name);
  JSCContext* js = jsc_value_get_context(object);
  if (jsc_context_get_exception(js)) {
    jsc_context_clear_exception(js);
    // On an exception the result is dropped, so callers see a failed getter as null. Otherwise the
    // caller owns the returned reference and must release it.
    g_clear_object(&v);
  }
  return v;
}

// Same contract as Property: null on a throw or a non-object, otherwise a reference the caller
// owns. The arguments are only borrowed, so callers keep and release their own.
JSCValue* Invoke(JSCValue* object, const char* method, std::initializer_list<JSCValue*> args = {}) {
  if (!object || !jsc_value_is_object(object)) return nullptr;
  JSCContext* js = jsc_value_get_context(object);
  JSCValue* v = jsc_value_object_invoke_methodv(object, method, static_cast<guint>(args.size()),
                                                const_cast<JSCValue**>(args.begin()));
  if (jsc_context_get_exception(js)) {
    jsc_context_clear_exception(js);
    g_clear_object(&v);
  }
  return v;
}

// Only null and undefined count. An empty string, 0 or false is a real value here, which SetValue
// relies on for an empty text node.
bool IsNullish(JSCValue* v) { return !v || jsc_value_is_null(v) || jsc_value_is_undefined(v); }

// Missing, non-numeric and throwing properties all read as 0, so a caller cannot tell them from a
// true 0.
int IntProperty(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) v = Property(object, name);
  return v && jsc_value_is_number(v) ? jsc_value_to_int32(v) : 0;
}

std::string StringOf(JSCValue* v) {
  // Without this check a JavaScript null would become the text "null", for example for an
  // attribute that is absent.
  if (IsNullish(v)) return {};
  g_autofree char* s = jsc_value_to_string(v);
  return s ? s : "";
}

constexpr int kElementNode = 1;

class JsNode final : public CefDOMNode {
 public:
  // Takes a reference of its own, so the callers of Wrap can still release theirs when they
  // return.
  explicit JsNode(JSCValue* node) : node_(JSC_VALUE(g_object_ref(node))) {}
  ~JsNode() override { g_object_unref(node_); }

  static CefRefPtr<CefDOMNode> Wrap(JSCValue* v) {
    return IsNullish(v) || !jsc_value_is_object(v) ? nullptr : new JsNode(v);
  }

  bool IsEditable() override {
    g_autoptr(JSCValue) v = Property(node_, "isContentEditable");
    // A text node has no such property; the undefined it yields converts to false.
    return v && jsc_value_to_boolean(v);
  }
  // An element reports 1 and matches. A text node reports 3, and a failed read gives 0, so both
  // are false.
  bool IsElement() override { return IntProperty(node_, "nodeType") == kElementNode; }
  CefString GetName() override {
    g_autoptr(JSCValue) v = Property(node_, "nodeName");
    return StringOf(v);
  }
  bool SetValue(const CefString& value) override {
    // Only nodes that have a value (text, comments) take one.
    g_autoptr(JSCValue) old = Property(node_, "nodeValue");
    if (IsNullish(old)) return false;
    JSCContext* js = jsc_value_get_context(node_);
    g_autoptr(JSCValue) text = jsc_value_new_string(js, value.c_str());
    jsc_value_object_set_property(node_, "nodeValue", text);
    if (jsc_context_get_exception(js)) {
      jsc_context_clear_exception(js);
      return false;
    }
    return true;
  }
  CefRefPtr<CefDOMNode> GetParent() override {
    g_autoptr(JSCValue) v = Property(node_, "parentNode");
    return Wrap(v);
  }
  CefRefPtr<CefDOMNode> GetFirstChild() override {
    g_autoptr(JSCValue) v = Property(node_, "firstChild");
    return Wrap(v);
  }
  bool HasElementAttribute(const CefString& name) override {
    if (!IsElement()) return false;
    g_autoptr(JSCValue) n = String(name);
    g_autoptr(JSCValue) v = Invoke(node_, "hasAttribute", {n});
    return v && jsc_value_to_boolean(v);
  }
  CefString GetElementAttribute(const CefString& name) override {
    if (!IsElement()) return {};
    g_autoptr(JSCValue) n = String(name);
    g_autoptr(JSCValue) v = Invoke(node_, "getAttribute", {n});
    // An absent attribute and an empty one both give an empty string; HasElementAttribute tells
    // them apart.
    return StringOf(v);
  }
  void AddEventListener(const CefString& event_type, CefRefPtr<CefDOMEventListener> listener,
                        bool use_capture) override;

 private:
  JSCValue* String(const CefString& s) { return jsc_value_new_string(jsc_value_get_context(node_), s.c_str()); }
  JSCValue* node_;
};

class JsDocument final : public CefDOMDocument {
 public:
  // The document value is looked up once and reused by GetElementById, while the selection is
  // fetched again on each call.
  explicit JsDocument(JSCContext* js) : js_(JSC_CONTEXT(g_object_ref(js))), document_(jsc_context_get_value(js, "document")) {}
  ~JsDocument() override {
    g_clear_object(&document_);
    g_object_unref(js_);
  }

  CefRefPtr<CefDOMNode> GetElementById(const CefString& id) override {
    g_autoptr(JSCValue) text = jsc_value_new_string(js_, id.c_str());
    g_autoptr(JSCValue) v = Invoke(document_, "getElementById", {text});
    return JsNode::Wrap(v);
  }
  bool HasSelection() override {
    g_autoptr(JSCValue) selection = Selection();
    // A bare caret is one collapsed range: rangeCount is 1 but isCollapsed is true, so the answer
    // is false.
    if (IsNullish(selection) || IntProperty(selection, "rangeCount") == 0) return false;
    g_autoptr(JSCValue) collapsed = Property(selection, "isCollapsed");
    return collapsed && !jsc_value_to_boolean(collapsed);
  }
  CefRefPtr<CefDOMNode> GetSelectionStartNode() override { return RangeNode("startContainer"); }
  // Offsets count characters within a text node and children within an element. With "ell"
  // selected in "hello", the start is 1 and the end is 4. No selection also gives 0, so ask
  // HasSelection first.
  int GetSelectionStartOffset() override { return RangeInt("startOffset"); }
  CefRefPtr<CefDOMNode> GetSelectionEndNode() override { return RangeNode("endContainer"); }
  int GetSelectionEndOffset() override { return RangeInt("endOffset"); }

 private:
  JSCValue* Selection() {
    g_autoptr(JSCValue) global = jsc_context_get_global_object(js_);
    return Invoke(global, "getSelection");
  }
  // The selection's first range.
  JSCValue* Range() {
    g_autoptr(JSCValue) selection = Selection();
    // getRangeAt(0) throws when there is no range. The null returned instead becomes a null node
    // in RangeNode and 0 in RangeInt.
    if (IsNullish(selection) || IntProperty(selection, "rangeCount") == 0) return nullptr;
    g_autoptr(JSCValue) zero = jsc_value_new_number(js_, 0);
    return Invoke(selection, "getRangeAt", {zero});
  }
  CefRefPtr<CefDOMNode> RangeNode(const char* name) {
    g_autoptr(JSCValue) range = Range();
    g_autoptr(JSCValue) node = Property(range, name);
    return JsNode::Wrap(node);
  }
  int RangeInt(const char* name) {
    g_autoptr(JSCValue) range = Range();
    return IntProperty(range, name);
  }

  JSCContext* js_;
  JSCValue* document_;
};

class JsEvent final : public CefDOMEvent {
 public:
  // Both arguments are borrowed from the running callback; the references let a listener keep the
  // event after HandleEvent returns.
  JsEvent(JSCContext* js, JSCValue* event)
      : js_(JSC_CONTEXT(g_object_ref(js))), event_(JSC_VALUE(g_object_ref(event))) {}
  ~JsEvent() override {
    g_object_unref(event_);
    g_object_unref(js_);
  }
  CefRefPtr<CefDOMDocument> GetDocument() override { return new JsDocument(js_); }
  CefRefPtr<CefDOMNode> GetTarget() override {
    g_autoptr(JSCValue) target = Property(event_, "target");
    return JsNode::Wrap(target);
  }

 private:
  JSCContext* js_;
  JSCValue* event_;
};

// Owned by the JavaScript function made in AddEventListener. It keeps the native listener alive
// until that function is destroyed.
struct ListenerData {
  CefRefPtr<CefDOMEventListener> listener;
};

void OnEvent(JSCValue* event, gpointer data) {
  // The current context exists only while JavaScriptCore is calling into native code, so this must
  // not be called directly.
  JSCContext* js = jsc_context_get_current();
  if (!js || !event) return;
  static_cast<ListenerData*>(data)->listener->HandleEvent(new JsEvent(js, event));
}

void JsNode::AddEventListener(const CefString& event_type, CefRefPtr<CefDOMEventListener> listener, bool use_capture) {
  if (!listener) return;
  // The function made for a listener is kept on the node, in this world
  // only, under a name of its own; a second request finds it there.
  char key[96];
  // Capture is part of the key because the DOM treats capturing and bubbling registrations as
  // separate. The event type is appended outside the fixed buffer, so a long name is not cut
  // short. The pointer cannot be reused by another listener while the stored function holds this
  // one.
  std::snprintf(key, sizeof key, "quorvel listener %p %d ", static_cast<void*>(listener.get()), use_capture ? 1 : 0);
  const std::string name = key + event_type;
  if (!jsc_value_is_object(node_) || jsc_value_object_has_property(node_, name.c_str())) return;
  JSCContext* js = jsc_value_get_context(node_);
  // The function takes over the ListenerData, and the callback given here deletes it. The node
  // then holds the function through the property defined below, after the local reference is gone.
  g_autoptr(JSCValue) function = jsc_value_new_function(
      js, nullptr, G_CALLBACK(OnEvent), new ListenerData{listener},
      [](gpointer d) { delete static_cast<ListenerData*>(d); }, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  jsc_value_object_define_property_data(node_, name.c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_autoptr(JSCValue) type = jsc_value_new_string(js, event_type.c_str());
  g_autoptr(JSCValue) capture = jsc_value_new_boolean(js, use_capture);
  g_autoptr(JSCValue) result = Invoke(node_, "addEventListener", {type, function, capture});
  jsc_context_clear_exception(js);
}

}  // namespace

// Runs the visitor synchronously, before returning. Without a frame, visitor or script context,
// Visit is not called and the caller is not told.
void VisitDocument(WebKitFrame* frame, CefRefPtr<CefDOMVisitor> visitor) {
  if (!frame || !visitor) return;
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, DomWorld());
  if (!js) return;
  CefRefPtr<JsDocument> document = new JsDocument(js);
  visitor->Visit(document);
}

}  // namespace quorvel::renderer
