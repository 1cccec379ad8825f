// Whether the engine draws pages with the GPU: chosen from what the machine
// has, unless the command line says.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cef/cef_types.h"
#include "platform/graphics.h"

struct AccelerationChoice {
  cef_hardware_acceleration_t policy = HARDWARE_ACCELERATION_DEFAULT;
  std::string reason;  // for the log
};

// The switch's value, when given and known, decides: "never", "always",
// "on-demand", or "default" (the engine's own). Otherwise the machine does:
// without a render node, or with a software OpenGL renderer (llvmpipe and
// its kind), the GPU path only emulates one, and drawing without it is
// faster and smaller; else the engine's default. probe is asked only then.
AccelerationChoice ChooseAcceleration(const std::optional<std::string>& switch_value,
                                      const std::function<platform::GraphicsFacts()>& probe);

// The line the client logs once at start.
std::string AccelerationLogLine(const AccelerationChoice& choice);
