#include "support/module.h"

#include "platform/files.h"

std::string ModuleDirectory() {
  std::string path = platform::ModuleFileName();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
