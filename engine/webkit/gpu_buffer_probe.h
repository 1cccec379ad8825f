// The engine's GPU checks, skipped when drawing is in software anyway.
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

// While it lives, on a machine without a render node and only when drawing
// in software, names to WebKit a render device that matches none, which is
// what it would find itself: otherwise it starts an EGL display (the whole
// OpenGL driver, LLVM included) in the UI process just to ask for the device
// while the first web process starts: about 50 MiB, and 90 ms of CPU taken
// from the starting processes on a two-CPU machine. WebKit asks once, when it
// starts its first web process; the variable goes with the object. A value
// the user set is left alone.
class SkipRenderNodeQuery {
 public:
  SkipRenderNodeQuery(cef_hardware_acceleration_t acceleration, bool has_render_node);
  ~SkipRenderNodeQuery();
  SkipRenderNodeQuery(const SkipRenderNodeQuery&) = delete;
  SkipRenderNodeQuery& operator=(const SkipRenderNodeQuery&) = delete;

  static constexpr const char* kVariable = "WEBKIT_WEB_RENDER_DEVICE_FILE";
  // DRM nodes are card*, renderD* and controlD*: this names no device.
  static constexpr const char* kNoDevice = "/dev/dri/none";

 private:
  bool set_ = false;
};

}  // namespace quorvel::webkit
