// Data resources compiled into the program, found by numeric type and id.
#pragma once

#include <cstddef>

namespace platform {

// The resource's bytes, which stay valid for the life of the process; false
// when the program carries no such resource.
bool FindModuleResource(int type, int id, const void** bytes, size_t* size);

}  // namespace platform
