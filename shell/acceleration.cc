/*
 * Decides whether pages are drawn with the GPU and gives the reason for the log. A recognised
 * switch value returns at once, so the machine is not probed; otherwise the probe's facts choose
 * between never and the engine's default. One name table serves both parsing the switch and
 * writing the log line.
 */
#include "shell/acceleration.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace {

// Names must be lower case, because the switch value is lowered before it is compared.
constexpr std::array<std::pair<std::string_view, cef_hardware_acceleration_t>, 4> kPolicies{{
    {"default", HARDWARE_ACCELERATION_DEFAULT},
    {"never", HARDWARE_ACCELERATION_NEVER},
    {"always", HARDWARE_ACCELERATION_ALWAYS},
    {"on-demand", HARDWARE_ACCELERATION_ON_DEMAND},
}};

std::string_view PolicyName(cef_hardware_acceleration_t policy) {
  for (const auto& [name, value] : kPolicies)
    if (value == policy) return name;
  return "default";
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Mesa's and others' CPU renderers, as they name themselves.
bool IsSoftwareRenderer(const std::string& renderer) {
  const std::string lower = Lower(renderer);
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace

AccelerationChoice ChooseAcceleration(const std::optional<std::string>& switch_value,
                                      const std::function<platform::GraphicsFacts()>& probe) {
  std::string ignored;
  if (switch_value) {
    for (const auto& [name, value] : kPolicies)
      if (Lower(*switch_value) == name) return {value, "asked for on the command line"};
    // Kept as a suffix for whichever reason follows: "gpu" without a render node gives: no GPU
    // render node; unknown switch value "gpu" ignored.
    ignored = "; unknown switch value \"" + *switch_value + "\" ignored";
  }
  const platform::GraphicsFacts facts = probe();
  if (!facts.render_node) return {HARDWARE_ACCELERATION_NEVER, "no GPU render node" + ignored};
  if (IsSoftwareRenderer(facts.gl_renderer))
    return {HARDWARE_ACCELERATION_NEVER, "software OpenGL renderer " + facts.gl_renderer + ignored};
  // An empty renderer name matches no software renderer, so it ends here with the engine's
  // default.
  std::string renderer = facts.gl_renderer.empty() ? "unknown" : facts.gl_renderer;
  return {HARDWARE_ACCELERATION_DEFAULT, "OpenGL renderer " + renderer + ignored};
}

std::string AccelerationLogLine(const AccelerationChoice& choice) {
  return "hardware acceleration: " + std::string(PolicyName(choice.policy)) + " (" + choice.reason + ")";
}
