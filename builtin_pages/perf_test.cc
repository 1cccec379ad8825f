/*
 * Times small V8 operations inside the render process and lets a page start them from script. Each
 * benchmark prepares its values, then hands a lambda to Timed, so setup stays out of the measured
 * time. A static table joins names to benchmarks and iteration counts, and PerfTestHandler lists
 * the table, runs one entry by name or returns a sample value of a requested type.
 * PerfTestDelegate installs those three functions on the global object of each new context.
 * Benchmarks that ask for the current context rely on being called from script, where one is
 * entered.
 */
#include "builtin_pages/perf_test.h"

#include <chrono>

namespace {

// A monotonic clock: a change of the wall clock during a run must not show
// up as a negative or huge time.
template <typename Operation>
int64_t Timed(int iterations, Operation operation) {
  using Clock = std::chrono::steady_clock;
  // The result covers the whole loop, its own overhead included, and is cut to whole milliseconds:
  // a run of 1.9 ms reports 1.
  Clock::time_point start = Clock::now();
  for (int i = 0; i < iterations; ++i) operation();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Every value an iteration makes is a temporary, released at the end of its
// statement, inside the iteration.

int64_t NullCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateNull(); });
}
int64_t BoolCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateBool(true); });
}
int64_t IntCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateInt(-5); });
}
int64_t UIntCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateUInt(10); });
}
int64_t DoubleCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateDouble(12.432); });
}

int64_t DateCreate(int n) {
  // Built once on the first call, so filling in the fields is not timed. Being static, it can be
  // used by the lambda below without a capture.
  static const CefTime kNewYear2012 = [] {
    CefTime t;
    t.year = 2012;
    t.month = 1;
    t.day_of_week = 0;
    t.day_of_month = 1;
    return t;
  }();
  return Timed(n, [] {
    // A fresh copy per iteration, so the copying is part of the measured time.
    CefTime date = kNewYear2012;
    CefV8Value::CreateDate(date);
  });
}

int64_t StringCreate(int n) {
  // Made before the clock starts, so converting the literal is not measured.
  const CefString text = "test string";
  return Timed(n, [&] { CefV8Value::CreateString(text); });
}

int64_t ArrayCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateArray(1); });
}

int64_t ArraySetValue(int n) {
  CefRefPtr<CefV8Value> value = CefV8Value::CreateBool(true);
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(1);
  // A failed setup reports 0 without running the loop.
  if (!array) return 0;
  // Filled once beforehand, so that each timed call overwrites an existing element and none has to
  // add it.
  array->SetValue(0, value);
  return Timed(n, [&] { array->SetValue(0, value); });
}

int64_t ArrayGetValue(int n) {
  CefRefPtr<CefV8Value> value = CefV8Value::CreateBool(true);
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(1);
  if (!array) return 0;
  // Gives the timed reads a real element to find instead of an empty slot.
  array->SetValue(0, value);
  return Timed(n, [&] { array->GetValue(0); });
}

// Reports every call as handled (or not) and returns nothing.
class FixedHandler : public CefV8Handler {
 public:
  explicit FixedHandler(bool handled) : handled_(handled) {}
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    // The result and exception arguments stay untouched, which keeps the callback's own cost close
    // to nothing.
    return handled_;
  }

 private:
  bool handled_;
};

int64_t FunctionCreate(int n) {
  const CefString name = "name";
  // One handler serves every function created here. None of them is called, so the flag passed has
  // no effect.
  CefRefPtr<CefV8Handler> handler = new FixedHandler(false);
  return Timed(n, [&] { CefV8Value::CreateFunction(name, handler); });
}

int64_t FunctionExecute(int n) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // The handler reports success, so the timed calls measure the trip from native code into V8 and
  // back.
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction("name", new FixedHandler(true));
  if (!context || !function) return 0;
  // The global object is passed as the "this" of each call.
  CefRefPtr<CefV8Value> object = context->GetGlobal();
  const CefV8ValueList arguments;
  return Timed(n, [&] { function->ExecuteFunction(object, arguments); });
}

int64_t FunctionExecuteWithContext(int n) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction("name", new FixedHandler(true));
  if (!context || !function) return 0;
  CefRefPtr<CefV8Value> object = context->GetGlobal();
  const CefV8ValueList arguments;
  // Differs from FunctionExecute only in naming the context to run in; the current one is passed,
  // so the two times can be compared.
  return Timed(n, [&] { function->ExecuteFunctionWithContext(context, object, arguments); });
}

int64_t ObjectCreate(int n) {
  return Timed(n, [] { CefV8Value::CreateObject(nullptr); });
}

// Reports get and set as handled. Keeps what set gives it when told to;
// get gives what it holds, if anything.
class HoldingAccessor : public CefV8Accessor {
 public:
  HoldingAccessor(bool keep_set, CefRefPtr<CefV8Value> held) : keep_set_(keep_set), held_(held) {}
  bool Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) override {
    // With nothing held, this hands back null and still reports the read as handled.
    retval = held_;
    return true;
  }
  bool Set(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value, CefString&) override {
    // When not told to keep, the value is dropped although the set is reported as handled, so a
    // later get still gives the original value.
    if (keep_set_) held_ = value;
    return true;
  }

 private:
  bool keep_set_;
  CefRefPtr<CefV8Value> held_;
};

int64_t ObjectCreateWithAccessor(int n) {
  // All the objects share this accessor. No property is registered on them, so the accessor is
  // attached but not called.
  CefRefPtr<CefV8Accessor> accessor = new HoldingAccessor(false, nullptr);
  return Timed(n, [&] { CefV8Value::CreateObject(accessor); });
}

int64_t ObjectSetValue(int n) {
  const CefString key = "name";
  CefRefPtr<CefV8Value> value = CefV8Value::CreateBool(true);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  if (!object) return 0;
  // The first assignment creates the property; the timed ones then replace its value.
  object->SetValue(key, value, V8_PROPERTY_ATTRIBUTE_NONE);
  return Timed(n, [&] { object->SetValue(key, value, V8_PROPERTY_ATTRIBUTE_NONE); });
}

int64_t ObjectGetValue(int n) {
  const CefString key = "name";
  CefRefPtr<CefV8Value> value = CefV8Value::CreateBool(true);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  if (!object) return 0;
  // Without this the timed reads would look up a missing key.
  object->SetValue(key, value, V8_PROPERTY_ATTRIBUTE_NONE);
  return Timed(n, [&] { object->GetValue(key); });
}

// An object whose "name" the accessor serves, assigned once.
CefRefPtr<CefV8Value> ObjectWithAccessorProperty(CefRefPtr<CefV8Accessor> accessor, const CefString& key,
                                                 CefRefPtr<CefV8Value> value) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(accessor);
  if (!object) return nullptr;
  // Registers the key with the object's accessor. It must come before the assignment below, which
  // would otherwise create an ordinary property that bypasses the accessor.
  object->SetValue(key, V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue(key, value, V8_PROPERTY_ATTRIBUTE_NONE);
  return object;
}

int64_t ObjectSetValueWithAccessor(int n) {
  const CefString key = "name";
  CefRefPtr<CefV8Value> value = CefV8Value::CreateBool(true);
  // This accessor keeps what it is given, so each timed set includes storing a reference to the
  // value.
  CefRefPtr<CefV8Value> object = ObjectWithAccessorProperty(new HoldingAccessor(true, nullptr), key, value);
  if (!object) return 0;
  return Timed(n, [&] { object->SetValue(key, value, V8_PROPERTY_ATTRIBUTE_NONE); });
}

int64_t ObjectGetValueWithAccessor(int n) {
  const CefString key = "name";
  CefRefPtr<CefV8Value> value = CefV8Value::CreateBool(true);
  // The accessor drops assignments, so the value that the timed reads return is handed to it at
  // construction.
  CefRefPtr<CefV8Value> object =
      ObjectWithAccessorProperty(new HoldingAccessor(false, CefV8Value::CreateBool(true)), key, value);
  if (!object) return 0;
  return Timed(n, [&] { object->GetValue(key); });
}

int64_t ContextEnterExit(int n) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context) return 0;
  // Each Enter is paired with an Exit in the same iteration, so the context nesting is back at its
  // starting depth after every round.
  return Timed(n, [&] {
    context->Enter();
    context->Exit();
  });
}

int64_t ContextEval(int n) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context) return 0;
  const CefString code = "var i = 0;";
  // Result and exception are declared outside the lambda and reused, so constructing them is not
  // timed.
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  return Timed(n, [&] {
    context->Eval(code, retval, exception);
    // Drops the result inside the iteration, so that its release is timed here too, as it is for
    // the temporaries in the other benchmarks.
    retval = nullptr;
  });
}

constexpr char kInvalidParameters[] = "Invalid function parameters";

// Maps a type number from the page to a sample value. Numbers 0 to 9 give a value or undefined; 10
// and anything outside the range, negatives included, set an exception text and return null.
CefRefPtr<CefV8Value> ReturnValue(int32_t type, CefString& exception) {
  switch (type) {
    case 0: return nullptr;  // undefined
    case 1: return CefV8Value::CreateNull();
    case 2: return CefV8Value::CreateBool(true);
    case 3: return CefV8Value::CreateInt(1);
    case 4: return CefV8Value::CreateUInt(1);
    case 5: return CefV8Value::CreateDouble(1.234);
    case 6: return CefV8Value::CreateDate(CefTime::Now());
    case 7: return CefV8Value::CreateString("Hello, world!");
    case 8: return CefV8Value::CreateObject(nullptr);
    case 9: return CefV8Value::CreateArray(8);
    case 10: exception = "Not implemented"; return nullptr;
    default: exception = "Not supported"; return nullptr;
  }
}

}  // namespace

const std::vector<PerfTest>& PerfTests() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. The order here is the order in which GetPerfTests lists the entries, and a name must be
  // unique because the lookup stops at the first match.
  static const std::vector<PerfTest> tests = {
      {"V8NullCreate", NullCreate, kPerfTestIterations},
      {"V8BoolCreate", BoolCreate, kPerfTestIterations},
      {"V8IntCreate", IntCreate, kPerfTestIterations},
      {"V8UIntCreate", UIntCreate, kPerfTestIterations},
      {"V8DoubleCreate", DoubleCreate, kPerfTestIterations},
      {"V8DateCreate", DateCreate, kPerfTestIterations},
      {"V8StringCreate", StringCreate, kPerfTestIterations},
      {"V8ArrayCreate", ArrayCreate, kPerfTestIterations},
      {"V8ArraySetValue", ArraySetValue, kPerfTestIterations},
      {"V8ArrayGetValue", ArrayGetValue, kPerfTestIterations},
      {"V8FunctionCreate", FunctionCreate, kPerfTestIterations},
      {"V8FunctionExecute", FunctionExecute, kPerfTestIterations},
      {"V8FunctionExecuteWithContext", FunctionExecuteWithContext, kPerfTestIterations},
      {"V8ObjectCreate", ObjectCreate, kPerfTestIterations},
      {"V8ObjectCreateWithAccessor", ObjectCreateWithAccessor, kPerfTestIterations},
      {"V8ObjectSetValue", ObjectSetValue, kPerfTestIterations},
      {"V8ObjectGetValue", ObjectGetValue, kPerfTestIterations},
      {"V8ObjectSetValueWithAccessor", ObjectSetValueWithAccessor, kPerfTestIterations},
      {"V8ObjectGetValueWithAccessor", ObjectGetValueWithAccessor, kPerfTestIterations},
      {"V8ContextEnterExit", ContextEnterExit, kPerfTestIterations},
      {"V8ContextEval", ContextEval, kPerfTestIterations},
  };
  return tests;
}

// One handler stands behind all three functions and tells them apart by the name they were created
// with. Returning true means the call was handled, even when it ends in an exception; the
// exception text is what makes the script throw.
bool PerfTestHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                              CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (name == "GetPerfTests") {
    const std::vector<PerfTest>& tests = PerfTests();
    retval = CefV8Value::CreateArray(static_cast<int>(tests.size()));
    if (!retval) return true;
    for (size_t i = 0; i < tests.size(); ++i) {
      // Each entry becomes a two-element array, the name at 0 and the iteration count at 1.
      CefRefPtr<CefV8Value> pair = CefV8Value::CreateArray(2);
      pair->SetValue(0, CefV8Value::CreateString(tests[i].name));
      pair->SetValue(1, CefV8Value::CreateUInt(static_cast<uint32_t>(tests[i].iterations)));
      retval->SetValue(static_cast<int>(i), pair);
    }
    return true;
  }
  if (name == "RunPerfTest") {
    // The count is tested first, so arguments[0] is read only when it exists.
    if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsString()) {
      exception = kInvalidParameters;
      return true;
    }
    const std::string test = arguments[0]->GetStringValue();
    // The page picks only the name; the iteration count comes from the table. The benchmark runs
    // inside this call, so the page's script waits until it has finished.
    for (const PerfTest& t : PerfTests()) {
      if (test == t.name) {
        // The page gets the low 32 bits, as an int.
        retval = CefV8Value::CreateInt(static_cast<int32_t>(static_cast<uint32_t>(t.run(t.iterations))));
        return true;
      }
    }
    exception = "Unknown test: " + test;
    return true;
  }
  if (name == "PerfTestReturnValue") {
    if (arguments.empty()) {
      // Without arguments the page gets the integer 1, the same value as for type 3.
      retval = CefV8Value::CreateInt(1);
    } else if (arguments.size() == 1 && arguments[0] && arguments[0]->IsInt()) {
      retval = ReturnValue(arguments[0]->GetIntValue(), exception);
    }
    // Anything else: no value and no exception.
    return true;
  }
  // Reached only for a name that none of the branches above knows.
  return false;
}

void PerfTestDelegate::OnContextCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefV8Context> context) {
  // V8 values can be created only inside an entered context, and this callback enters it itself.
  // If Enter fails, nothing was entered, so Exit must not be called.
  if (!context || !context->Enter()) return;
  CefRefPtr<CefV8Handler> handler = new PerfTestHandler();
  if (CefRefPtr<CefV8Value> global = context->GetGlobal()) {
    // These names must match the ones Execute compares with. Read-only keeps page script from
    // replacing the functions by assignment.
    for (const char* name : {"GetPerfTests", "RunPerfTest", "PerfTestReturnValue"}) {
      if (CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction(name, handler))
        global->SetValue(name, function, V8_PROPERTY_ATTRIBUTE_READONLY);
    }
  }
  // Balances the Enter above. No path between the two returns early, so a new early return there
  // would need its own Exit.
  context->Exit();
}

void CreatePerfTestDelegates(RenderProcessDelegateSet& delegates) { delegates.insert(new PerfTestDelegate()); }
