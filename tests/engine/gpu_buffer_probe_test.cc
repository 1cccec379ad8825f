#include "engine/webkit/gpu_buffer_probe.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/webkit/engine_context.h"
#include "tests/engine/engine_test_support.h"

namespace {

using quorvel::webkit::SkipGpuBufferProbe;

std::optional<std::string> Variable() {
  const char* value = g_getenv(SkipGpuBufferProbe::kVariable);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

struct Case {
  const char* name;
  cef_hardware_acceleration_t acceleration;
  std::optional<std::string> users_value;
  std::optional<std::string> while_alive;
};

class SkipGpuBufferProbeTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { saved_ = Variable(); }
  void TearDown() override {
    if (saved_)
      g_setenv(SkipGpuBufferProbe::kVariable, saved_->c_str(), TRUE);
    else
      g_unsetenv(SkipGpuBufferProbe::kVariable);
  }
  std::optional<std::string> saved_;
};

// Only software drawing skips the check; the variable lives exactly as long
// as the object, and the user's own value is never touched.
TEST_P(SkipGpuBufferProbeTest, SetOnlyWhileAliveAndNeverOverTheUsersValue) {
  const Case& c = GetParam();
  if (c.users_value)
    g_setenv(SkipGpuBufferProbe::kVariable, c.users_value->c_str(), TRUE);
  else
    g_unsetenv(SkipGpuBufferProbe::kVariable);
  {
    SkipGpuBufferProbe skip(c.acceleration);
    EXPECT_EQ(Variable(), c.while_alive);
  }
  EXPECT_EQ(Variable(), c.users_value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkipGpuBufferProbeTest,
    testing::Values(Case{"never", HARDWARE_ACCELERATION_NEVER, std::nullopt, "1"},
                    Case{"never_users_zero", HARDWARE_ACCELERATION_NEVER, "0", "0"},
                    Case{"never_users_one", HARDWARE_ACCELERATION_NEVER, "1", "1"},
                    Case{"default", HARDWARE_ACCELERATION_DEFAULT, std::nullopt, std::nullopt},
                    Case{"on_demand", HARDWARE_ACCELERATION_ON_DEMAND, std::nullopt, std::nullopt},
                    Case{"always", HARDWARE_ACCELERATION_ALWAYS, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Whatever the engine was started with, programs started from the client
// afterwards see the environment it was started in.
TEST(SkipGpuBufferProbeEngineTest, EngineStartLeavesNoVariableBehind) {
  std::optional<std::string> before = Variable();
  engine_test::StartEngineOnce();
  ASSERT_NE(quorvel::webkit::Context(), nullptr);
  EXPECT_EQ(Variable(), before);
}

}  // namespace
