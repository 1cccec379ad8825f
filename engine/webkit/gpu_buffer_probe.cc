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

SkipRenderNodeQuery::SkipRenderNodeQuery(cef_hardware_acceleration_t acceleration, bool has_render_node) {
  // With a render node WebKit's answer is that node, which web processes may
  // still use for WebGL; only where there is none is ours the same answer.
  if (acceleration != HARDWARE_ACCELERATION_NEVER || has_render_node || g_getenv(kVariable)) return;
  set_ = g_setenv(kVariable, kNoDevice, FALSE);
}

SkipRenderNodeQuery::~SkipRenderNodeQuery() {
  if (set_) g_unsetenv(kVariable);
}

}  // namespace quorvel::webkit
