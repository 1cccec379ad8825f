#include "builtin_pages/builtin_pages.h"

void RegisterSchemeFactories() {
  // The client:// scheme joins with its test page.
}
