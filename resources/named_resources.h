// The program's own data resources, looked up by file name.
#pragma once

#include <cstddef>
#include <string>

#include "cef/cef_stream.h"

inline constexpr int kDataResourceType = 256;
inline constexpr int kLogoResourceId = 1004;

// The id for exactly this name (byte-wise, case-sensitive); 0 when unknown.
int ResourceIdForName(const std::string& name);
// The resource's bytes in place, valid for the life of the process; false
// when it is missing or empty.
bool LockModuleResource(int id, size_t& size, const void*& bytes);
// Replaces data with a copy of the named resource's bytes.
bool ReadNamedResource(const std::string& name, std::string& data);
// A stream over the named resource's bytes, without copying them; null when
// there is none.
CefRefPtr<CefStreamReader> NamedResourceReader(const std::string& name);
