/*
 * Splits a command line into program name, switches and plain arguments. InitFromArgv and
 * InitFromString reduce their input to words, which InitFromWords sorts, replacing what the object
 * held. Switch names are lower-cased both when stored and when looked up. One shared instance,
 * guarded by a mutex, is created on first request or replaced by InitGlobalFromArgv.
 */
#include "cef/cef_command_line.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

std::mutex& GlobalMutex() {
  static std::mutex m;
  return m;
}

CefRefPtr<CefCommandLine>& GlobalSlot() {
  static CefRefPtr<CefCommandLine> global;
  return global;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(GlobalMutex());
  if (!GlobalSlot()) GlobalSlot() = CreateCommandLine();
  return GlobalSlot();
}

void CefCommandLine::InitGlobalFromArgv(int argc, const char* const* argv) {
  CefRefPtr<CefCommandLine> line = CreateCommandLine();
  line->InitFromArgv(argc, argv);
  // Parsing ends before the lock is taken, so other threads get either the previous object or the
  // fully parsed one.
  std::lock_guard<std::mutex> lock(GlobalMutex());
  GlobalSlot() = line;
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
  InitFromWords(words);
}

void CefCommandLine::InitFromString(const std::string& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      // Quotes are dropped but still start a word, so "" yields an empty one, and --a="b c" stays
      // the single word --a=b c.
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  InitFromWords(words);
}

void CefCommandLine::InitFromWords(const std::vector<std::string>& words) {
  program_.clear();
  switches_.clear();
  arguments_.clear();
  if (words.empty()) return;
  program_ = words[0];
  bool switches_done = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (switches_done) {
      arguments_.push_back(w);
      continue;
    }
    if (w == "--") {
      switches_done = true;
      continue;
    }
    // Two dashes are tested first: --size gives 2, -v gives 1, and a lone - gives 0 and stays an
    // argument.
    size_t dashes = w.rfind("--", 0) == 0 ? 2 : (w.size() > 1 && w[0] == '-') ? 1 : 0;
    if (dashes == 0 || w.size() == dashes) {
      arguments_.push_back(w);
      continue;
    }
    std::string body = w.substr(dashes);
    // Only the first = splits: a=b=c gives name a and value b=c.
    size_t eq = body.find('=');
    std::string name = Lower(body.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : body.substr(eq + 1);
    switches_[name] = value;
  }
}

bool CefCommandLine::HasSwitch(const CefString& name) const {
  return switches_.count(Lower(name)) != 0;
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(Lower(name));
  // An absent switch and one without a value both give an empty string; HasSwitch tells them
  // apart.
  return it == switches_.end() ? CefString() : it->second;
}
