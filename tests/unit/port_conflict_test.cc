#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callerid/port_conflict.h"

namespace {

TEST(PortConflict, FormatsNamesWithoutExeAndWithoutContainedRepeats) {
  struct Case {
    std::vector<std::string> names;
    std::string list;
  };
  const std::vector<Case> cases = {
      {{"notepad.exe", "notepad"}, "notepad\n"},
      {{"setup.exe.exe"}, "setup\n"},
      {{"qvcaller", "caller"}, "qvcaller\n"},
      {{"caller", "qvcaller"}, "caller\nqvcaller\n"},  // containment is not symmetric
      {{"a", "b", "a"}, "a\nb\n"},
      {{".exe", "x"}, "x\n"},  // nothing is left of the first name
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPortHolders(c.names), c.list) << c.list;
}

}  // namespace
