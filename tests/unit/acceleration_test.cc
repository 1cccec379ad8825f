/*
 * Checks how the hardware acceleration policy is chosen and how the choice is worded for the log.
 * Each test hands ChooseAcceleration an optional switch value and a lambda that supplies the
 * graphics facts, so no real GPU is asked. The resulting choice carries a policy and a reason, and
 * AccelerationLogLine turns it into text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/acceleration.h"

namespace {

TEST(Acceleration, MachineDecidesWithoutTheSwitch) {
  struct Case {
    bool render_node;
    std::string renderer;
    cef_hardware_acceleration_t policy;
  };
  // Without a render node the answer is NEVER, even with a hardware renderer's name. With one,
  // only a software renderer's name, in either letter case, gives NEVER.
  const Case cases[] = {
      {false, "", HARDWARE_ACCELERATION_NEVER},
      {false, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", HARDWARE_ACCELERATION_NEVER},
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", HARDWARE_ACCELERATION_NEVER},
      {true, "LLVMPIPE", HARDWARE_ACCELERATION_NEVER},
      {true, "softpipe", HARDWARE_ACCELERATION_NEVER},
      {true, "Software Rasterizer", HARDWARE_ACCELERATION_NEVER},
      {true, "Google SwiftShader", HARDWARE_ACCELERATION_NEVER},
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", HARDWARE_ACCELERATION_DEFAULT},
      {true, "", HARDWARE_ACCELERATION_DEFAULT},  // a GPU whose driver could not be asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer + (c.render_node ? " with node" : " without node"));
    AccelerationChoice choice = ChooseAcceleration(std::nullopt, [&] {
      return platform::GraphicsFacts{c.render_node, c.renderer};
    });
    EXPECT_EQ(choice.policy, c.policy);
    EXPECT_FALSE(choice.reason.empty());
  }
}

TEST(Acceleration, SwitchOverridesTheMachine) {
  struct Case {
    std::string value;
    cef_hardware_acceleration_t policy;
  };
  // "On-Demand" shows that letter case does not matter.
  const Case known[] = {{"never", HARDWARE_ACCELERATION_NEVER},
                        {"always", HARDWARE_ACCELERATION_ALWAYS},
                        {"On-Demand", HARDWARE_ACCELERATION_ON_DEMAND},
                        {"default", HARDWARE_ACCELERATION_DEFAULT}};
  for (const Case& c : known) {
    SCOPED_TRACE(c.value);
    // Set by the lambda, so it tells whether the machine was asked at all.
    bool probed = false;
    AccelerationChoice choice = ChooseAcceleration(c.value, [&] {
      probed = true;
      return platform::GraphicsFacts{};
    });
    EXPECT_EQ(choice.policy, c.policy);
    EXPECT_FALSE(probed) << "the switch alone decides; the GPU need not be asked";
  }
  // A value it does not know leaves the choice to the machine, and says so.
  for (std::string unknown : {"", "gpu", "yes"}) {
    AccelerationChoice choice = ChooseAcceleration(unknown, [] { return platform::GraphicsFacts{}; });
    EXPECT_EQ(choice.policy, HARDWARE_ACCELERATION_NEVER) << unknown;
    // The line must quote the value as it was given: for gpu it contains "gpu" ignored, quotes
    // included.
    EXPECT_NE(AccelerationLogLine(choice).find("\"" + unknown + "\" ignored"), std::string::npos)
        << AccelerationLogLine(choice);
  }
}

TEST(Acceleration, LogLineNamesPolicyAndReason) {
  AccelerationChoice choice =
      ChooseAcceleration(std::nullopt, [] { return platform::GraphicsFacts{true, "llvmpipe (LLVM 15)"}; });
  // Compared as a whole; the renderer's own parentheses stay inside the reason's.
  EXPECT_EQ(AccelerationLogLine(choice), "hardware acceleration: never (software OpenGL renderer llvmpipe (LLVM 15))");
}

}  // namespace
