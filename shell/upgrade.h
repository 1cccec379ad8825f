// The main window's side of an upgrade. The completed package is copied into
// a folder of the user's alone, the copy's code signature is checked, and the
// copy (the bytes checked, which nobody else can change) is started by the
// desktop; then the client closes. On any failure the user is told how to
// upgrade by hand and the client keeps running. Copy and check run on a
// thread of their own (a package may be large); the window stays responsive
// while the progress dialog says the package is being checked.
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

// What checking a package found; made on any thread.
struct UpgradeCheck {
  std::string package_path;
  std::string copy_folder, copy_path;  // the private copy; empty when none could be made
  bool debian = false;                 // a Debian package (a name ending in ".deb")
  platform::SignatureCheck signature;  // a Windows program's, of the copy
  platform::PackageCheck package;      // a Debian package's, of the copy
};
// Copies the package and checks the copy: a Windows program by its
// Authenticode signature, a Debian package by its origin signature and
// control file. Logs a copy that could not be made or a check that failed.
// Safe on any thread.
UpgradeCheck CheckUpgradePackage(const std::string& package_path, const UpgradeSettings& settings);
// UI thread: starts the checked copy (a Debian package goes to the system's
// installer: kInstalling), or refuses the package (renamed "….untrusted"
// when its signature is bad) and explains. Any failure removes the copy,
// clears upgrade_cancelled and shows the failure text in a box without owner.
UpgradeResult FinishUpgrade(const UpgradeCheck& check, HWND main_window, const UpgradeSettings& settings);

// Checks and starts the package at package_path, on the calling thread.
UpgradeResult InstallUpgradePackage(const std::string& package_path, HWND main_window,
                                    const UpgradeSettings& settings);

// ID_UPGRADE_INSTALL: takes the handler's next completed package, shows the
// progress dialog saying it is being checked and checks it on another
// thread, which posts ID_UPGRADE_CHECKED. Nothing without a handler or a
// package.
void OnUpgradeInstallCommand(ClientBrowserHandler* handler, HWND main_window);
// ID_UPGRADE_CHECKED: closes the progress dialog and acts on the oldest
// finished check (FinishUpgrade; nothing more when the user cancelled the
// upgrade meanwhile), then tells the handler the check is over, so that the
// next package may come, or none ever when the installer was started.
void OnUpgradeCheckedCommand(ClientBrowserHandler* handler, HWND main_window);
