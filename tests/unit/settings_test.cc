/*
 * Checks how command line switches become engine settings, which log lines ignored values produce,
 * and how the command line parser splits its input. The settings tests load a process-wide command
 * line through Init, read it back through FillCefSettings, IsOffscreenEnabled or
 * InvalidSwitchLines, and reset it at the end so that the next test starts without one. The parser
 * test builds a command line object of its own and leaves the shared one alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/settings.h"

namespace {

// Takes the list by value, so that putting the program name in front does not change the table
// row. The name is needed because the first argument is the program and not a switch.
void Init(std::vector<const char*> args) {
  args.insert(args.begin(), "quorvel-client");
  InitGlobalCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(Settings, SwitchesFillTheRecord) {
  struct Case {
    std::vector<const char*> args;
    bool multi_threaded;
    std::string cache_path;
    bool offscreen;
    // The default lets the rows that are not about the inspector leave the port out.
    int inspector_port = 0;
  } cases[] = {
      {{}, false, "", false},
      {{"--multi-threaded-message-loop"}, true, "", false},
      {{"--cache-path"}, false, "", false},
      {{"--cache-path="}, false, "", false},
      {{"--cache-path=/tmp/c"}, false, "/tmp/c", false},
      {{"--transparent-painting-enabled"}, false, "", false},
      {{"--off-screen-rendering-enabled", "--transparent-painting-enabled"}, false, "", true},
      {{"--URL=http://x", "plain-argument"}, false, "", false},
      // The inspector only with a port given, and only a real port number.
      {{"--remote-inspector-port=9222"}, false, "", false, 9222},
      {{"--remote-inspector-port=65535"}, false, "", false, 65535},
      {{"--remote-inspector-port"}, false, "", false, 0},
      {{"--remote-inspector-port=0"}, false, "", false, 0},
      {{"--remote-inspector-port=65536"}, false, "", false, 0},
      {{"--remote-inspector-port=-1"}, false, "", false, 0},
      {{"--remote-inspector-port=80x"}, false, "", false, 0},
      {{"--remote-inspector-port= 80"}, false, "", false, 0},
  };
  for (const Case& c : cases) {
    Init(c.args);
    // A new record for each row, so a value set by an earlier row cannot hide one that was not
    // written.
    CefSettings s;
    FillCefSettings(s);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(s.multi_threaded_message_loop, c.multi_threaded);
    EXPECT_EQ(s.cache_path, c.cache_path);
    // The locale and the log severity are the same in all rows, because no switch in the table
    // changes them.
    EXPECT_EQ(s.locale, "zh-cn");
    EXPECT_EQ(s.log_severity, 99);
    EXPECT_EQ(s.remote_debugging_port, c.inspector_port);
    EXPECT_EQ(IsOffscreenEnabled(), c.offscreen);
  }
  ResetGlobalCommandLine();
}

// A value that is ignored is said once; a valid or missing switch says nothing.
TEST(Settings, IgnoredValuesGetOneLineEach) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {}},
      {{"--remote-inspector-port=9222", "--cache-path=/tmp/c"}, {}},
      {{"--remote-inspector-port=abc"}, {"--remote-inspector-port=abc ignored: not a port number from 1 to 65535"}},
      {{"--remote-inspector-port"}, {"--remote-inspector-port= ignored: not a port number from 1 to 65535"}},
      {{"--remote-inspector-port=65536", "--cache-path="},
       {"--remote-inspector-port=65536 ignored: not a port number from 1 to 65535",
        "--cache-path ignored: no folder given"}},
  };
  for (const Case& c : cases) {
    Init(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    // Comparing the whole list also fixes the number and the order of the lines. A switch without
    // a value is reported with an empty one, as in "--remote-inspector-port= ignored".
    EXPECT_EQ(InvalidSwitchLines(), c.lines);
  }
  ResetGlobalCommandLine();
  // Without a command line there is nothing to complain about.
  EXPECT_TRUE(InvalidSwitchLines().empty());
}

// Without a command line FillCefSettings must write nothing at all. The locale shows it best: it
// would be zh-cn after any Init, but here it stays empty.
TEST(Settings, BeforeInitTheRecordStaysUntouched) {
  ResetGlobalCommandLine();
  CefSettings s;
  s.cache_path = "kept";
  s.log_severity = 3;
  FillCefSettings(s);
  EXPECT_EQ(s.cache_path, "kept");
  EXPECT_EQ(s.log_severity, 3);
  EXPECT_EQ(s.locale, "");
  EXPECT_FALSE(IsOffscreenEnabled());
}

TEST(CommandLine, ParsesEngineSwitchSyntax) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // The quotes keep the space inside the value of c. The bare -- ends the switches and is dropped
  // itself, so --d after it counts as a plain argument.
  line->InitFromString("prog --a=1 -b \"--c=x y\" arg -- --d");
  EXPECT_EQ(line->GetProgram(), "prog");
  EXPECT_EQ(line->GetSwitchValue("a"), "1");
  EXPECT_TRUE(line->HasSwitch("b"));
  EXPECT_EQ(line->GetSwitchValue("c"), "x y");
  EXPECT_FALSE(line->HasSwitch("d"));
  EXPECT_EQ(line->GetArguments(), (std::vector<std::string>{"arg", "--d"}));
}

}  // namespace
