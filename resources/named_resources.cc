/*
 * Finds built-in data by file name: the name becomes an id, the id a locked block of bytes, and
 * callers get either a copy or a stream over it.
 */
#include "resources/named_resources.h"

#include "platform/resources.h"

int ResourceIdForName(const std::string& name) {
  static const struct {
    const char* name;
    int id;
  } kTable[] = {
      {"logo.png", kLogoResourceId},
  };
  for (const auto& row : kTable) {
    if (name == row.name) return row.id;
  }
  return 0;
}

// size and bytes are written on success alone.
bool LockModuleResource(int id, size_t& size, const void*& bytes) {
  const void* found = nullptr;
  size_t found_size = 0;
  if (!platform::FindModuleResource(kDataResourceType, id, &found, &found_size)) return false;
  if (!found || found_size == 0) return false;
  bytes = found;
  size = found_size;
  return true;
}

bool ReadNamedResource(const std::string& name, std::string& data) {
  const int id = ResourceIdForName(name);
  // 0 is the mark for an unknown name, so no table row may use it as an id.
  if (id == 0) return false;
  size_t size = 0;
  const void* bytes = nullptr;
  if (!LockModuleResource(id, size, bytes)) return false;
  data.assign(static_cast<const char*>(bytes), size);
  return true;
}

CefRefPtr<CefStreamReader> NamedResourceReader(const std::string& name) {
  const int id = ResourceIdForName(name);
  if (id == 0) return nullptr;
  size_t size = 0;
  const void* bytes = nullptr;
  if (!LockModuleResource(id, size, bytes)) return nullptr;
  // The null third argument names no owner to keep alive: the bytes last as long as the process.
  return CefStreamReader::CreateForHandler(
      new CefByteReadHandler(static_cast<const unsigned char*>(bytes), size, nullptr));
}
