// Every test of the real engine leaves no view and no browser object of its
// own behind, the way an engine's own API tests watch for leaks.
#include <gtest/gtest.h>

#include "engine/webkit/test_support.h"
#include "tests/engine/engine_test_support.h"

namespace {

using quorvel::webkit::CountLiveObjects;
using quorvel::webkit::LiveObjects;

class LeakCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { at_start_ = CountLiveObjects(); }

  // Runs before the result is printed, so a leak fails the test that made it.
  void OnTestEnd(const ::testing::TestInfo& test) override {
    // A view goes a few loop turns after its window, once WebKit lets go.
    auto none_added = [&] {
      LiveObjects now = CountLiveObjects();
      return now.views <= at_start_.views && now.browser_objects <= at_start_.browser_objects;
    };
    if (engine_test::WaitUntil(none_added, 5000)) return;
    LiveObjects now = CountLiveObjects();
    ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " leaves "
                  << now.views - at_start_.views << " WebKit view(s) and "
                  << now.browser_objects - at_start_.browser_objects
                  << " browser object(s) (browser, host, frame) alive";
  }

  LiveObjects at_start_;
};

const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return true;
}();

}  // namespace
