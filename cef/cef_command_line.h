// Command lines in the engine's switch syntax: "--name" or "--name=value"
// (one leading dash is accepted too); "--" ends the switches.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cef/cef_base.h"

class CefCommandLine : public virtual CefBase {
 public:
  static CefRefPtr<CefCommandLine> CreateCommandLine() { return new CefCommandLine(); }
  // The process's own command line, filled when the engine starts the process.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();
  static void InitGlobalFromArgv(int argc, const char* const* argv);

  void InitFromArgv(int argc, const char* const* argv);
  // Splits like a shell would for plain words and double-quoted words.
  void InitFromString(const std::string& command_line);

  CefString GetProgram() const { return program_; }
  bool HasSwitch(const CefString& name) const;
  CefString GetSwitchValue(const CefString& name) const;
  std::vector<CefString> GetArguments() const { return arguments_; }

 private:
  void InitFromWords(const std::vector<std::string>& words);

  CefString program_;
  std::map<std::string, std::string> switches_;
  std::vector<CefString> arguments_;
};
