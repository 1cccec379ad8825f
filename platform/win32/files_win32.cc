// Files, time and encodings on Windows. Paths are UTF-8 in the seam and
// UTF-16 at the API.
#include "platform/win32/windows_api.h"

#include <cstdio>
#include <ctime>

#include "platform/files.h"
#include "platform/win32/text_win32.h"

namespace platform {

using win32::Utf8;
using win32::Wide;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (IsSeparator(path[i])) return i;
  return std::string_view::npos;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Seconds since 1970-01-01 UTC from a FILETIME (100 ns since 1601).
int64_t UnixSeconds(const FILETIME& time) {
  const uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Names in dir matching a test on their find data.
template <typename Keep>
std::vector<std::string> ListFolder(const std::string& dir, Keep keep) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Wide(JoinPath(dir, "*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8(found.cFileName);
    if (name != "." && name != ".." && keep(name, found)) names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '\\';
  path += name;
  return path;
}

std::string ParentFolder(std::string_view path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string_view::npos ? std::string() : std::string(path.substr(0, separator));
}

std::string BaseName(std::string_view path) {
  const size_t separator = LastSeparator(path);
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string ModuleFileName() {
  // Paths may be longer than MAX_PATH; grow until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf8(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramModulesDirectory() {
  if (DWORD n = GetEnvironmentVariableW(L"QUORVEL_EXTENSION_DIR", nullptr, 0)) {
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(L"QUORVEL_EXTENSION_DIR", value.data(), n));
    return Utf8(value);
  }
  return ParentFolder(ModuleFileName());
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteAll(file, bytes);
  return CloseHandle(file) && ok;
}

bool AppendTextToFile(const std::string& path, std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return AppendToFile(path, crlf);
}

std::vector<std::string> ListFiles(const std::string& dir, const std::string& suffix) {
  return ListFolder(dir, [&](const std::string& name, const WIN32_FIND_DATAW& found) {
    return !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

std::vector<std::string> ListDirectories(const std::string& dir, const std::string& prefix) {
  return ListFolder(dir, [&](const std::string& name, const WIN32_FIND_DATAW& found) {
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name.compare(0, prefix.size(), prefix) == 0;
  });
}

std::optional<int64_t> FileModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return UnixSeconds(data.ftLastWriteTime);
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()); }

bool RemoveDirectory(const std::string& path) { return RemoveDirectoryW(Wide(path).c_str()); }

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool CopyToNewFile(const std::string& from, const std::string& to) {
  // Fails when `to` exists; a link there counts as existing too.
  if (Attributes(to) != INVALID_FILE_ATTRIBUTES) return false;
  if (CopyFileW(Wide(from).c_str(), Wide(to).c_str(), TRUE)) return true;
  DeleteFileW(Wide(to).c_str());
  return false;
}

std::string MakeUniqueDirectory(const std::string& parent, const std::string& prefix) {
  // Names from a counter seeded by the time and process; CreateDirectoryW
  // fails on a name that exists, so a clash just tries the next.
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t seed = GetTickCount64() ^ (uint64_t(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    uint64_t n = seed + uint64_t(attempt) * 7919;
    for (int i = 0; i < 6; ++i, n /= 36) name += kChars[n % 36];
    const std::string path = JoinPath(parent, name);
    if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsOwnWritableDirectory(const std::string& path) {
  // A folder the user may create files in. Installed under Program Files
  // it is not (without elevation); a copy in the user's own folders is.
  if (!IsFolder(Attributes(path))) return false;
  const std::string probe = JoinPath(path, ".quorvel-write-probe");
  HANDLE file = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool EnsureDirectory(const std::string& path, bool) {
  // Windows folders inherit their access from their parent: a folder under
  // the user's profile is theirs alone already.
  if (IsFolder(Attributes(path))) return true;
  const std::string parent = ParentFolder(path);
  if (!parent.empty() && parent != path && !(parent.size() == 2 && parent[1] == ':') &&
      !EnsureDirectory(parent, false))
    return false;
  CreateDirectoryW(Wide(path).c_str(), nullptr);
  return IsFolder(Attributes(path));
}

PathLimits PathLimitsOf(const std::string&) {
  // NTFS names hold 255 UTF-16 units; paths without the long-path prefix
  // MAX_PATH less the terminator. Counted in UTF-8 bytes these are bounds
  // that never let a longer path through.
  return {255, MAX_PATH - 1};
}

LocalDate LocalToday() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

int64_t NowUnixSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return UnixSeconds(now);
}

std::string Utf8ToLocaleCharset(std::string_view utf8) {
  const std::wstring wide = Wide(utf8);
  if (wide.empty()) return {};
  // No flags: the code page's default character for what it cannot hold.
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform
