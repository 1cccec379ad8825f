// One signature check of a package, measured: the process's resident size
// before it (idle; the checker module not yet loaded, as in the client
// before its first upgrade) and at its peak, and the check's wall time.
// The check goes through libquorvel-codesign.so as in the client's UI
// process. codesign_check.py runs this once per round.
//
//   quorvel_bench_codesign --file PACKAGE --signer NAME --ca-file ROOT [--in-memory]
//
// --in-memory reads the whole package first and checks it from memory (the
// way the client checked packages before), for comparison.
// Prints: verdict=<word> idle_kib=N peak_kib=N seconds=S
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/code_signature.h"

namespace {

long StatusKib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0) return std::stol(line.substr(n));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, signer, ca_file;
  bool in_memory = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--in-memory") {
      in_memory = true;
    } else if (i + 1 < argc && (arg == "--file" || arg == "--signer" || arg == "--ca-file")) {
      (arg == "--file" ? file : arg == "--signer" ? signer : ca_file) = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --file PACKAGE --signer NAME --ca-file ROOT [--in-memory]\n", argv[0]);
      return 2;
    }
  }
  if (file.empty() || signer.empty() || ca_file.empty()) {
    std::fprintf(stderr, "--file, --signer and --ca-file are needed\n");
    return 2;
  }

  // The peak so far is the idle size: reset it where the kernel allows.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long idle = StatusKib("VmRSS:");
  const platform::TrustStore trust{ca_file, ""};
  const auto start = std::chrono::steady_clock::now();
  platform::SignatureCheck check;
  if (in_memory) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    check = platform::VerifyCodeSignature(std::span<const uint8_t>(bytes), signer, trust);
  } else {
    check = platform::VerifyCodeSignature(file, signer, trust);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = StatusKib("VmHWM:");
  std::printf("verdict=%s idle_kib=%ld peak_kib=%ld seconds=%.4f\n", platform::SignatureStatusName(check.status), idle,
              peak, seconds);
  if (!check.verified()) std::fprintf(stderr, "%s\n", check.detail.c_str());
  return check.verified() ? 0 : 1;
}
