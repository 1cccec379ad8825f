/*
 * Fills the given set with the DOM test delegates, then the benchmark ones.
 */
#include "builtin_pages/builtin_pages.h"
#include "builtin_pages/dom_test.h"
#include "builtin_pages/perf_test.h"

void CreateTestPageRenderDelegates(RenderProcessDelegateSet& delegates) {
  CreateDomTestDelegates(delegates);
  CreatePerfTestDelegates(delegates);
}
