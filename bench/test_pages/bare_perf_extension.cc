// The benchmark rows' operations on JavaScriptCore's plain API, without the
// client's script seam: a web-process extension giving pages one function,
// BarePerfTest(name), which runs the row's operation 100000 times and returns
// the milliseconds, timed as the client's RunPerfTest times its rows.
#include <webkit2/webkit-web-extension.h>

#include <chrono>
#include <cstring>

namespace {

// perf_rows.cc divides both sides' times by the count it reads from GetPerfTests(), so this must
// equal that count or the plain column is scaled wrongly.
constexpr int kIterations = 100000;

// The operation is a template parameter, so no std::function call is added to each pass. It must
// release what it creates, or a row would pile up 100000 objects.
template <typename Operation>
int Timed(Operation operation) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kIterations; ++i) operation();
  // The cast drops the fraction: 12.9 ms is returned as 12.
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The engine takes over the reference a callback returns, so a new value is handed out and not
// released here.
JSCValue* ReturnUndefined(GPtrArray*, gpointer) { return jsc_value_new_undefined(jsc_context_get_current()); }

// An accessor property: set keeps the value, get gives what it holds.
struct Held {
  JSCValue* value = nullptr;
};
// The extra reference is for the engine, which takes over what a getter returns; Held keeps its
// own.
JSCValue* HeldGet(gpointer data) {
  auto* h = static_cast<Held*>(data);
  return h->value ? JSC_VALUE(g_object_ref(h->value)) : jsc_value_new_undefined(jsc_context_get_current());
}
void HeldSet(JSCValue* value, gpointer data) {
  auto* h = static_cast<Held*>(data);
  // Takes a reference to the new value before dropping the old one, so storing the value already
  // held is harmless.
  g_set_object(&h->value, value);
}
// Destroy notifier of the accessor: the engine calls it when it lets go of the property's data, so
// nothing else may delete the Held.
void HeldFree(gpointer data) {
  auto* h = static_cast<Held*>(data);
  g_clear_object(&h->value);
  delete h;
}

// Returns an object the caller must unref. With keep_set the Held starts empty and has a setter;
// without it there is no setter, so the value has to be put in at construction.
JSCValue* ObjectWithHeld(JSCContext* js, JSCValue* value, bool keep_set) {
  JSCValue* object = jsc_value_new_object(js, nullptr, nullptr);
  auto* held = new Held{keep_set ? nullptr : JSC_VALUE(g_object_ref(value))};
  jsc_value_object_define_property_accessor(
      object, "name", static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE),
      JSC_TYPE_VALUE, G_CALLBACK(HeldGet), keep_set ? G_CALLBACK(HeldSet) : nullptr, held, HeldFree);
  // With keep_set this goes through HeldSet and fills the Held before any timing starts.
  jsc_value_object_set_property(object, "name", value);
  return object;
}

// -1: no such row; -2: no plain counterpart.
int Run(const char* name) {
  // Borrowed, so not released, and set only while JavaScript is calling into native code: Run
  // works only beneath a page's call.
  JSCContext* js = jsc_context_get_current();
  auto is = [name](const char* row) { return std::strcmp(name, row) == 0; };
  // Each creation row also times the unref, since every call returns a new reference.
  if (is("V8NullCreate")) return Timed([&] { g_object_unref(jsc_value_new_null(js)); });
  if (is("V8BoolCreate")) return Timed([&] { g_object_unref(jsc_value_new_boolean(js, TRUE)); });
  // The API has one number constructor, taking a double, so this row and the next two differ only
  // in the value.
  if (is("V8IntCreate")) return Timed([&] { g_object_unref(jsc_value_new_number(js, -5)); });
  if (is("V8UIntCreate")) return Timed([&] { g_object_unref(jsc_value_new_number(js, 10)); });
  if (is("V8DoubleCreate")) return Timed([&] { g_object_unref(jsc_value_new_number(js, 12.432)); });
  if (is("V8DateCreate")) {
    // The constructor is looked up once, outside the timing; the row measures only the
    // construction.
    g_autoptr(JSCValue) date = jsc_context_get_value(js, "Date");
    return Timed([&] { g_object_unref(jsc_value_constructor_call(date, G_TYPE_DOUBLE, 1325376000000.0, G_TYPE_NONE)); });
  }
  if (is("V8StringCreate")) return Timed([&] { g_object_unref(jsc_value_new_string(js, "test string")); });
  if (is("V8ArrayCreate")) {
    return Timed([&] {
      JSCValue* array = jsc_value_new_array(js, G_TYPE_NONE);
      // Setting length to 1 sizes the array without storing an element. Making the number is part
      // of the timed work.
      g_autoptr(JSCValue) one = jsc_value_new_number(js, 1);
      jsc_value_object_set_property(array, "length", one);
      g_object_unref(array);
    });
  }
  if (is("V8ArraySetValue") || is("V8ArrayGetValue")) {
    g_autoptr(JSCValue) value = jsc_value_new_boolean(js, TRUE);
    g_autoptr(JSCValue) array = jsc_value_new_array(js, G_TYPE_NONE);
    // Filled before either row runs, so the get finds an element and the set overwrites one
    // instead of growing the array.
    jsc_value_object_set_property_at_index(array, 0, value);
    if (is("V8ArraySetValue")) return Timed([&] { jsc_value_object_set_property_at_index(array, 0, value); });
    return Timed([&] { g_object_unref(jsc_value_object_get_property_at_index(array, 0)); });
  }
  if (is("V8FunctionCreate")) {
    return Timed([&] {
      g_object_unref(jsc_value_new_function_variadic(js, "name", G_CALLBACK(ReturnUndefined), nullptr, nullptr,
                                                     JSC_TYPE_VALUE));
    });
  }
  if (is("V8FunctionExecute") || is("V8FunctionExecuteWithContext")) {
    // The plain API has no contexts to enter: both rows are the same call.
    g_autoptr(JSCValue) function =
        jsc_value_new_function_variadic(js, "name", G_CALLBACK(ReturnUndefined), nullptr, nullptr, JSC_TYPE_VALUE);
    return Timed([&] { g_object_unref(jsc_value_function_callv(function, 0, nullptr)); });
  }
  if (is("V8ObjectCreate") || is("V8ObjectCreateWithAccessor")) {
    // Accessors are made per property here, not per object.
    return Timed([&] { g_object_unref(jsc_value_new_object(js, nullptr, nullptr)); });
  }
  if (is("V8ObjectSetValue") || is("V8ObjectGetValue")) {
    g_autoptr(JSCValue) value = jsc_value_new_boolean(js, TRUE);
    g_autoptr(JSCValue) object = jsc_value_new_object(js, nullptr, nullptr);
    jsc_value_object_set_property(object, "name", value);
    if (is("V8ObjectSetValue")) return Timed([&] { jsc_value_object_set_property(object, "name", value); });
    return Timed([&] { g_object_unref(jsc_value_object_get_property(object, "name")); });
  }
  // The timed set or get runs HeldSet or HeldGet each time, unlike the plain property rows above.
  if (is("V8ObjectSetValueWithAccessor") || is("V8ObjectGetValueWithAccessor")) {
    g_autoptr(JSCValue) value = jsc_value_new_boolean(js, TRUE);
    bool set = is("V8ObjectSetValueWithAccessor");
    g_autoptr(JSCValue) object = ObjectWithHeld(js, value, set);
    if (set) return Timed([&] { jsc_value_object_set_property(object, "name", value); });
    return Timed([&] { g_object_unref(jsc_value_object_get_property(object, "name")); });
  }
  if (is("V8ContextEnterExit")) return -2;
  if (is("V8ContextEval")) {
    return Timed([&] {
      // A length of -1 means the script ends at its null. Using var lets the same global be
      // declared again on every pass; let would throw from the second one on.
      g_object_unref(jsc_context_evaluate(js, "var i = 0;", -1));
      jsc_context_clear_exception(js);
    });
  }
  // perf_rows.cc prints dashes for any negative result, so -1 and -2 look the same in its table.
  return -1;
}

int BarePerfTest(const char* name, gpointer) { return name ? Run(name) : -1; }

// Runs for each new window object, before the page's own scripts, so those can already call
// BarePerfTest. The page's global object keeps the function alive after fn is released.
void OnCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) fn = jsc_value_new_function(js, "BarePerfTest", G_CALLBACK(BarePerfTest), nullptr, nullptr,
                                                  G_TYPE_INT, 1, G_TYPE_STRING);
  jsc_context_set_value(js, "BarePerfTest", fn);
}

}  // namespace

// WebKit finds this entry point by its exact name, hence the C linkage. The default script world
// is the one page scripts run in.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnCleared), nullptr);
}
