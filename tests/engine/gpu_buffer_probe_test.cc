/*
 * Checks two scoped objects that may set an environment variable for as long as they live, first
 * with a table for each and then with one run of the real engine. A table row sets up the user's
 * value, builds the object in an inner block, and compares the variable inside that block and
 * after it. Both tables share one row type. The environment belongs to the whole process, so the
 * table tests save the variable before touching it and put it back on leaving.
 */
#include "engine/webkit/gpu_buffer_probe.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "engine/webkit/engine_context.h"
#include "tests/engine/engine_test_support.h"

namespace {

using quorvel::webkit::SkipGpuBufferProbe;
using quorvel::webkit::SkipRenderNodeQuery;

// Keeps an unset variable (nullopt) apart from one set to an empty string; the never_users_empty
// row depends on that difference. The value is copied because a later change to the environment
// may invalidate the pointer g_getenv returns.
std::optional<std::string> Variable(const char* name) {
  const char* value = g_getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The inverse of Variable: nullopt removes the variable, while an empty string leaves it set and
// empty. TRUE lets the new value replace one that is already there.
void SetVariable(const char* name, const std::optional<std::string>& value) {
  if (value)
    g_setenv(name, value->c_str(), TRUE);
  else
    g_unsetenv(name);
}

// Puts the variable back as the test found it.
class RestoresVariable {
 public:
  // Must be built before the test changes the variable, since the value to restore is read here.
  // Only the pointer to the name is kept, so the name has to outlive this object.
  explicit RestoresVariable(const char* name) : name_(name), saved_(Variable(name)) {}
  ~RestoresVariable() { SetVariable(name_, saved_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

struct Case {
  const char* name;
  cef_hardware_acceleration_t acceleration;
  // Used by the SkipRenderNodeQuery table only; the other table's rows pass false and its test
  // never reads it.
  bool render_node;
  // What the variable holds before the object is built, and again after it is gone; nullopt means
  // unset.
  std::optional<std::string> users_value;
  std::optional<std::string> while_alive;
};

// GoogleTest makes this part of the test's name, so names must be unique within a table and use
// only letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Two fixture types, because a TEST_P body runs for every table instantiated on its fixture: a
// shared one would run both bodies over both tables.
class SkipGpuBufferProbeTest : public testing::TestWithParam<Case> {};
class SkipRenderNodeQueryTest : public testing::TestWithParam<Case> {};

// Only software drawing skips the check; the variable lives exactly as long
// as the object, and the user's own value is never touched.
TEST_P(SkipGpuBufferProbeTest, SetOnlyWhileAliveAndNeverOverTheUsersValue) {
  const Case& c = GetParam();
  RestoresVariable restore(SkipGpuBufferProbe::kVariable);
  SetVariable(SkipGpuBufferProbe::kVariable, c.users_value);
  {
    SkipGpuBufferProbe skip(c.acceleration);
    EXPECT_EQ(Variable(SkipGpuBufferProbe::kVariable), c.while_alive);
  }
  // The inner block has ended, so the object's destructor has run; a row that began unset must be
  // unset again, not empty.
  EXPECT_EQ(Variable(SkipGpuBufferProbe::kVariable), c.users_value);
}

// In "never" the variable goes from unset to "1" and back to unset. In "never_users_zero" it stays
// "0" throughout, so it is the presence of a user's value that counts, not what it says.
INSTANTIATE_TEST_SUITE_P(
    Table, SkipGpuBufferProbeTest,
    testing::Values(Case{"never", HARDWARE_ACCELERATION_NEVER, false, std::nullopt, "1"},
                    Case{"never_users_zero", HARDWARE_ACCELERATION_NEVER, false, "0", "0"},
                    Case{"never_users_one", HARDWARE_ACCELERATION_NEVER, false, "1", "1"},
                    Case{"default", HARDWARE_ACCELERATION_DEFAULT, false, std::nullopt, std::nullopt},
                    Case{"on_demand", HARDWARE_ACCELERATION_ON_DEMAND, false, std::nullopt, std::nullopt},
                    Case{"always", HARDWARE_ACCELERATION_ALWAYS, false, std::nullopt, std::nullopt}),
    CaseName);

// Only software drawing on a machine without a render node names no device:
// with a node, WebKit's own answer is that node.
TEST_P(SkipRenderNodeQueryTest, NamesNoDeviceOnlyWithoutANodeAndNeverOverTheUsersValue) {
  const Case& c = GetParam();
  RestoresVariable restore(SkipRenderNodeQuery::kVariable);
  SetVariable(SkipRenderNodeQuery::kVariable, c.users_value);
  {
    // Whether there is a render node is passed in, so the rows give the same result on any
    // machine.
    SkipRenderNodeQuery skip(c.acceleration, c.render_node);
    EXPECT_EQ(Variable(SkipRenderNodeQuery::kVariable), c.while_alive);
  }
  EXPECT_EQ(Variable(SkipRenderNodeQuery::kVariable), c.users_value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkipRenderNodeQueryTest,
    testing::Values(
        Case{"never_no_node", HARDWARE_ACCELERATION_NEVER, false, std::nullopt, SkipRenderNodeQuery::kNoDevice},
        Case{"never_with_node", HARDWARE_ACCELERATION_NEVER, true, std::nullopt, std::nullopt},
        Case{"never_users_node", HARDWARE_ACCELERATION_NEVER, false, "/dev/dri/renderD129", "/dev/dri/renderD129"},
        Case{"never_users_empty", HARDWARE_ACCELERATION_NEVER, false, "", ""},
        Case{"default_no_node", HARDWARE_ACCELERATION_DEFAULT, false, std::nullopt, std::nullopt},
        Case{"always_no_node", HARDWARE_ACCELERATION_ALWAYS, false, std::nullopt, std::nullopt}),
    CaseName);

// Whatever the engine was started with, once it has started a web process,
// programs started from the client see the environment it was started in.
TEST(SkipGpuBufferProbeEngineTest, EngineStartLeavesNoVariableBehind) {
  std::optional<std::string> before = Variable(SkipGpuBufferProbe::kVariable);
  engine_test::StartEngineOnce();
  ASSERT_NE(quorvel::webkit::Context(), nullptr);
  EXPECT_EQ(Variable(SkipGpuBufferProbe::kVariable), before);

  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(quorvel::webkit::Context()));
  // A new widget starts with a floating reference; sinking it makes the test an owner, which the
  // unref at the end balances.
  g_object_ref_sink(view);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, "<p>web process started</p>", "about:blank");
  // Not an ASSERT: after a timeout the handler must still be disconnected and the view released.
  EXPECT_TRUE(engine_test::WaitUntil([&] { return loaded; }));
  EXPECT_NE(Variable(SkipRenderNodeQuery::kVariable), std::optional<std::string>(SkipRenderNodeQuery::kNoDevice));
  // The handler holds the address of a local variable, so it is removed before that variable goes
  // out of scope. It is found by that address, as no handler id was kept.
  g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
  g_object_unref(view);
}

}  // namespace
