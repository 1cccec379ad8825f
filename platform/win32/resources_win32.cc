// Data resources of the program's own resource script.
#include "platform/win32/windows_api.h"

#include "platform/resources.h"

namespace platform {

bool FindModuleResource(int type, int id, const void** bytes, size_t* size) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (!found) return false;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return false;
  // Mapped with the program: valid for the life of the process.
  *bytes = data;
  *size = SizeofResource(nullptr, found);
  return true;
}

}  // namespace platform
