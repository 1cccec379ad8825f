// The main window's side of an upgrade. The completed package is copied into
// a folder of the user's alone, the copy's code signature is checked, and the
// copy (the bytes checked, which nobody else can change) is started by the
// desktop; then the client closes. On any failure the user is told how to
// upgrade by hand and the client keeps running.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "browser/client_browser_handler.h"
#include "platform/code_signature.h"
#include "platform/package_signature.h"
#include "platform/win_types.h"

// What the failure box says, with the vendor's site quoted.
std::string UpgradeFailureText(std::string_view official_site_url);

struct UpgradeSettings {
  std::string signer;          // the publisher the signature must name
  platform::TrustStore trust;  // the roots it must chain to
  std::string copies_folder;   // parent of the private copies
  std::string desktop_folder;  // the installer's working folder
  std::function<void(const std::string&)> log;
  // What a Debian package must be: signed by the build's key (from the
  // keyring beside the client), the client itself, newer, for this machine.
  platform::PackageRequirements debian;
};
// The build's signer, the system's roots, the user's folders, the daily log.
UpgradeSettings DefaultUpgradeSettings();

enum class UpgradeResult {
  kStarted,     // the checked copy was handed to the desktop; WM_CLOSE posted
  kRefused,     // the signature check failed: the package was renamed "….untrusted"
  kNotStarted,  // no copy could be made or checked, or the desktop could not start it
  kInstalling,  // a checked Debian package is with the system's installer: WM_CLOSE
                // once it has finished, else the failure text
};

// Checks and starts the package at package_path: a Windows program by its
// Authenticode signature, a Debian package (a name ending in ".deb") by its
// origin signature and control file. Any failure clears upgrade_cancelled
// and shows the failure text in a box without owner.
UpgradeResult InstallUpgradePackage(const std::string& package_path, HWND main_window,
                                    const UpgradeSettings& settings);

// ID_UPGRADE_INSTALL: nothing without a handler; otherwise hides the progress
// dialog (the next package's progress shows it again) and installs the
// handler's last completed package.
void OnUpgradeInstallCommand(ClientBrowserHandler* handler, HWND main_window);
