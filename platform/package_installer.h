// Installing a Debian package the client has accepted as its upgrade: handed
// to the system's package installer, which asks for an administrator itself.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class PackageInstaller {
  kNone,
  kPackageKit,  // PackageKit's local-file install over the system bus
  kDesktop,     // the desktop's default application for Debian packages
};

// "none", "PackageKit", "desktop application".
inline const char* PackageInstallerName(PackageInstaller installer) {
  switch (installer) {
    case PackageInstaller::kNone: return "none";
    case PackageInstaller::kPackageKit: return "PackageKit";
    case PackageInstaller::kDesktop: return "desktop application";
  }
  return "unknown";
}

struct PackageInstall {
  bool ok = false;
  PackageInstaller installer = PackageInstaller::kNone;
  // Why it failed, or what ran it.
  std::string detail;
};

// Installs the package at path (an absolute path). PackageKit is used when
// its name is on the system bus or can be started there: the transaction's
// end (success, or its error, say a refused administrator password) is the
// outcome. Without PackageKit the desktop's default application for
// application/vnd.debian.binary-package is started with the file in
// working_folder, and starting it is the outcome. Neither is a failure that
// says so. done runs once, later, on the thread whose default main context
// called (the UI thread in the client).
void InstallDebianPackage(const std::string& path, const std::string& working_folder,
                          std::function<void(const PackageInstall&)> done);

}  // namespace platform
