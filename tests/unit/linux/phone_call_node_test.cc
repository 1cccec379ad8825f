// phoneCall's scripts through Node's own JavaScript parser (a Linux program
// the unit tests start).
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callerid/phone_call_script.h"
#include "tests/unit/phone_call_cases.h"

namespace {

using phone_call_cases::LiteralCase;
using phone_call_cases::LiteralCases;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Node's own parser runs each script with phoneCall as the only global it
// may call, and compares what phoneCall got with the bytes decoded by Node's
// UTF-8 decoder: no other call, no second call, no other text.
TEST(PhoneCallScript, RealJavaScriptParserReceivesTheOriginalText) {
  gchar* node = g_find_program_in_path("node");
  if (!node) GTEST_SKIP() << "node is not installed; the literal table above still runs";
  static const char kProgram[] = R"JS(
const vm = require('vm');
const args = process.argv.slice(1);
let bad = 0;
for (let i = 0; i < args.length; i += 2) {
  const want = Buffer.from(args[i + 1], 'hex').toString('utf8');
  const calls = [];
  const context = vm.createContext({ phoneCall: (n) => calls.push(n) });
  try {
    vm.runInContext(args[i], context);
  } catch (e) {
    console.log('threw: ' + args[i] + ' ' + e);
    bad++;
    continue;
  }
  if (calls.length !== 1 || calls[0] !== want) {
    console.log('wrong: ' + args[i] + ' ' + JSON.stringify(calls));
    bad++;
  }
}
console.log(bad === 0 ? 'all good' : bad + ' bad');
)JS";
  std::vector<std::string> args = {node, "-e", kProgram};
  g_free(node);
  for (const LiteralCase& c : LiteralCases()) {
    args.push_back(BuildPhoneCallScript(c.input));
    args.push_back(Hex(c.input));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                           nullptr));
  std::string output = out ? out : "";
  std::string errors = err ? err : "";
  g_free(out);
  g_free(err);
  EXPECT_EQ(output, "all good\n") << errors;
}

}  // namespace
