// Benchmarks of the page binding: every page gets GetPerfTests, RunPerfTest
// and PerfTestReturnValue on its global object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cef/cef_v8.h"
#include "renderer/process_delegates.h"

inline constexpr int kPerfTestIterations = 100000;

// One benchmark: its name and the operation it repeats, timed.
struct PerfTest {
  const char* name;
  // Runs the operation `iterations` times and returns the milliseconds that
  // took; set-up and clean-up are not timed.
  int64_t (*run)(int iterations);
  int iterations;
};

// The benchmarks in the order pages see them.
const std::vector<PerfTest>& PerfTests();

// The native side of the three functions.
class PerfTestHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;
};

// Installs the three functions, read-only, in every new script context.
class PerfTestDelegate : public RenderProcessDelegate {
 public:
  void OnContextCreated(CefRefPtr<ClientProcessApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
};

void CreatePerfTestDelegates(RenderProcessDelegateSet& delegates);
