// The engine's check of the GPU buffer path, skipped when drawing is in
// software anyway.
#pragma once

#include "cef/cef_types.h"

namespace quorvel::webkit {

// While it lives, and only when the choice is to draw in software, tells
// WebKit not to try the GPU buffer path: it would create OpenGL contexts on
// the UI thread before the first web process can start, for a path software
// drawing never uses. WebKit reads the variable once, when the first web
// context is made; the variable goes with the object, so programs the client
// starts later do not inherit it. A value the user set is left alone.
class SkipGpuBufferProbe {
 public:
  explicit SkipGpuBufferProbe(cef_hardware_acceleration_t acceleration);
  ~SkipGpuBufferProbe();
  SkipGpuBufferProbe(const SkipGpuBufferProbe&) = delete;
  SkipGpuBufferProbe& operator=(const SkipGpuBufferProbe&) = delete;

  static constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

 private:
  bool set_ = false;
};

}  // namespace quorvel::webkit
