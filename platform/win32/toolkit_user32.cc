#include "platform/win32/windows_api.h"

#include "platform/toolkit.h"

namespace platform {

// The common controls of version 6 (the manifest asks for them) register
// their classes here; without a display there is nothing to check.
std::string StartToolkit() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  if (!InitCommonControlsEx(&controls)) return "the common controls could not be started";
  return {};
}

}  // namespace platform
