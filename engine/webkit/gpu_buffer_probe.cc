#include "engine/webkit/gpu_buffer_probe.h"

#include <glib.h>

namespace quorvel::webkit {

SkipGpuBufferProbe::SkipGpuBufferProbe(cef_hardware_acceleration_t acceleration) {
  if (acceleration != HARDWARE_ACCELERATION_NEVER || g_getenv(kVariable)) return;
  set_ = g_setenv(kVariable, "1", FALSE);
}

SkipGpuBufferProbe::~SkipGpuBufferProbe() {
  if (set_) g_unsetenv(kVariable);
}

}  // namespace quorvel::webkit
