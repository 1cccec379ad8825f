// Port holders from the IP Helper API's owner tables (UDP and TCP, IPv4 and
// IPv6), process names from a Toolhelp snapshot: no netstat, no tasklist, no
// temporary files.
#include "platform/win32/windows_api.h"

#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/port_holders.h"
#include "platform/win32/text_win32.h"

namespace platform {
namespace {

// The table's rows, grown until the system's table fits.
template <typename Get>
std::vector<unsigned char> ReadTable(Get get) {
  // The size call and the read are one call here: a table that fits 16 KiB is read on the first
  // attempt.
  std::vector<unsigned char> buffer(16 * 1024);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD result = get(buffer.data(), &size);
    if (result == NO_ERROR) return buffer;
    if (result != ERROR_INSUFFICIENT_BUFFER) return {};
    // On ERROR_INSUFFICIENT_BUFFER the call has put the bytes it needs into size. The table can
    // grow before the next attempt, hence the 4096 spare: a need of 20000 gives a buffer of 24096.
    buffer.resize(size + 4096);
  }
  return {};
}

// Owning process ids of the table's rows whose local port is `port`.
template <typename Table, typename Row>
void CollectOwners(const std::vector<unsigned char>& bytes, int port, std::vector<DWORD>* pids) {
  // ReadTable gives no bytes when it fails. That table then adds no owners, and the other tables
  // still count.
  if (bytes.empty()) return;
  const Table* table = reinterpret_cast<const Table*>(bytes.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const Row& row = table->table[i];
    // The row keeps the port in network byte order in its low 16 bits, so port 80 reads as 0x5000
    // until ntohs. The cast drops the upper bits, which may hold garbage.
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port) pids->push_back(row.dwOwningPid);
  }
}

std::map<DWORD, std::string> ProcessNames() {
  std::map<DWORD, std::string> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    names[entry.th32ProcessID] = win32::Utf8(entry.szExeFile);
  CloseHandle(snapshot);
  return names;
}

}  // namespace

// A process is named once for each matching row, so one that holds the port on both IPv4 and IPv6
// appears twice.
std::vector<std::string> PortHolderNames(int port) {
  std::vector<DWORD> pids;
  CollectOwners<MIB_UDPTABLE_OWNER_PID, MIB_UDPROW_OWNER_PID>(ReadTable([](void* b, DWORD* n) {
    return GetExtendedUdpTable(b, n, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
  }), port, &pids);
  CollectOwners<MIB_UDP6TABLE_OWNER_PID, MIB_UDP6ROW_OWNER_PID>(ReadTable([](void* b, DWORD* n) {
    return GetExtendedUdpTable(b, n, FALSE, AF_INET6, UDP_TABLE_OWNER_PID, 0);
  }), port, &pids);
  // The ALL table class lists connections as well as listeners, so a connection whose local port
  // matches counts too.
  CollectOwners<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(ReadTable([](void* b, DWORD* n) {
    return GetExtendedTcpTable(b, n, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
  }), port, &pids);
  CollectOwners<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(ReadTable([](void* b, DWORD* n) {
    return GetExtendedTcpTable(b, n, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_ALL, 0);
  }), port, &pids);

  std::vector<std::string> names;
  if (pids.empty()) return names;
  // The snapshot is taken after the tables, so a process that ended in between has no entry and is
  // left out.
  const std::map<DWORD, std::string> known = ProcessNames();
  for (DWORD pid : pids) {
    auto it = known.find(pid);
    // Connections in TIME_WAIT belong to process 0, which has no name.
    if (pid != 0 && it != known.end() && !it->second.empty()) names.push_back(Utf8ToLocaleCharset(it->second));
  }
  return names;
}

bool LocaleCharsetToUtf8(std::string_view text, std::string* utf8) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before it.
  if (text.empty()) {
    utf8->clear();
    return true;
  }
  const int n =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // MB_ERR_INVALID_CHARS makes bytes that are invalid in the ANSI code page fail here, with *utf8
  // left as it was.
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
  *utf8 = win32::Utf8(wide);
  return true;
}

}  // namespace platform
