#include "shell/upgrade.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "browser/download_handler.h"
#include "browser/download_names.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/package_installer.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "resources/build_settings.h"
#include "resources/package_signer.h"
#include "resources/version.h"
#include "shell/dialogs.h"
#include "support/log.h"

namespace {

constexpr char kUntrustedSuffix[] = ".untrusted";
constexpr char kCopyPrefix[] = "package-";
// An earlier upgrade's installer has long finished with its copy by then.
constexpr int64_t kOldCopySeconds = 24 * 60 * 60;

// A private folder holding a copy of the package; empty when it cannot be made.
struct PrivateCopy {
  std::string folder, path;

  void Remove() const {
    if (!path.empty()) platform::RemoveFile(path);
    if (!folder.empty()) platform::RemoveDirectory(folder);
  }
};

void RemoveOldCopies(const std::string& copies_folder) {
  const int64_t now = platform::NowUnixSeconds();
  for (const std::string& name : platform::ListDirectories(copies_folder, kCopyPrefix)) {
    const std::string folder = platform::JoinPath(copies_folder, name);
    const std::optional<int64_t> made = platform::FileModifiedTime(folder);
    if (!made || now - *made < kOldCopySeconds) continue;
    for (const std::string& file : platform::ListFiles(folder, "")) platform::RemoveFile(platform::JoinPath(folder, file));
    platform::RemoveDirectory(folder);
  }
}

PrivateCopy CopyPackage(const std::string& package_path, const UpgradeSettings& settings) {
  PrivateCopy copy;
  const std::string name = platform::BaseName(package_path);
  if (name.empty() || !platform::CreatePrivateDirectory(settings.copies_folder)) return copy;
  RemoveOldCopies(settings.copies_folder);
  copy.folder = platform::MakeUniqueDirectory(settings.copies_folder, kCopyPrefix);
  if (copy.folder.empty()) return copy;
  const std::string path = platform::JoinPath(copy.folder, name);
  if (platform::CopyToNewFile(package_path, path)) copy.path = path;
  return copy;
}

void RemoveCopy(const UpgradeCheck& check) { PrivateCopy{check.copy_folder, check.copy_path}.Remove(); }

// Checks done on their thread, waiting for the UI thread. Never destroyed: a
// check may still be running while the process exits.
struct FinishedChecks {
  std::mutex lock;
  std::deque<std::pair<UpgradeCheck, UpgradeSettings>> queue;
};
FinishedChecks& Finished() {
  static auto* finished = new FinishedChecks;
  return *finished;
}

UpgradeResult Fail(UpgradeResult result) {
  upgrade_cancelled = false;
  platform::MessageBox(nullptr, UpgradeFailureText(kOfficialSiteUrl), std::string("提示"), MB_OK);
  return result;
}

// Out of the way, so that the failure text's advice cannot run it.
UpgradeResult Refuse(const std::string& package_path, const UpgradeSettings& settings) {
  const std::string untrusted = package_path + kUntrustedSuffix;
  if (platform::RenameFile(package_path, untrusted))
    settings.log("升级包已改名：" + PrintableForLog(untrusted));
  else
    settings.log("升级包无法改名：" + PrintableForLog(package_path));
  return Fail(UpgradeResult::kRefused);
}

// A checked Debian package goes to the system's package installer
// (PackageKit, which asks for an administrator, or the desktop's application
// for Debian packages); the client closes once it has taken the package.
UpgradeResult InstallDebianUpgrade(const UpgradeCheck& check, HWND main_window, const UpgradeSettings& settings) {
  platform::EnsureDirectory(settings.desktop_folder, false);
  settings.log("升级包已交给安装程序：" + PrintableForLog(check.copy_path) + "（签名者：" + check.package.signer +
               "，版本：" + PrintableForLog(check.package.version) + "）");
  const PrivateCopy copy{check.copy_folder, check.copy_path};
  auto log = settings.log;
  platform::InstallDebianPackage(copy.path, settings.desktop_folder,
                                 [copy, log, main_window](const platform::PackageInstall& done) {
                                   const std::string how = platform::PackageInstallerName(done.installer);
                                   if (!done.ok) {
                                     copy.Remove();
                                     log("升级包无法安装：" + PrintableForLog(copy.path) + "：" + how + "：" +
                                         PrintableForLog(done.detail));
                                     Fail(UpgradeResult::kNotStarted);
                                     return;
                                   }
                                   // The copy stays: a desktop installer reads it after the client has gone.
                                   log("升级包已由安装程序接手：" + PrintableForLog(copy.path) + "（" + how + "）");
                                   platform::PostMessage(main_window, WM_CLOSE, 0, 0);
                                 });
  return UpgradeResult::kInstalling;
}

}  // namespace

std::string UpgradeFailureText(std::string_view official_site_url) {
  std::string text =
      "\t\t\t此次软件升级失败\n\n"
      "（提示：若在升级过程中出现操作系统的提示框，为了避免升级失败，请点击 运行 按钮）\n\n"
      "对于升级失败的处理办法：\n"
      "1.在下次登录软件时，再升级\n"
      "2.在 电脑上的下载文件夹中 找到 "
      "Quorvel餐饮管理系统.exe"
      " ,然后双击它进行升级安装（安装前请关闭运行的此软件）\n"
      "3.上官网下载最新版本（官网网址：";
  text += official_site_url;
  text += "），下载完后进行手动升级安装（安装前请关闭运行的此软件）\n";
  return text;
}

UpgradeSettings DefaultUpgradeSettings() {
  return {kPackageSigner,
          platform::SystemTrustStore(),
          platform::JoinPath(platform::JoinPath(platform::UserDataDirectory(), "quorvel"), "packages"),
          platform::DesktopDirectory(),
          AppendLogLine,
          {platform::JoinPath(platform::ProgramModulesDirectory(), kPackageKeyringName), kPackageSignerKey, kClientPackageName,
           platform::DebianArchitecture(), kClientVersion}};
}

UpgradeCheck CheckUpgradePackage(const std::string& package_path, const UpgradeSettings& settings) {
  UpgradeCheck check;
  check.package_path = package_path;
  const PrivateCopy copy = CopyPackage(package_path, settings);
  if (copy.path.empty()) {
    copy.Remove();
    settings.log("升级包无法复制：" + PrintableForLog(package_path));
    return check;
  }
  check.copy_folder = copy.folder;
  check.copy_path = copy.path;
  check.debian = IsDebianPackageName(copy.path);
  if (check.debian) {
    check.package = platform::VerifyDebianPackage(copy.path, settings.debian);
    if (!check.package.accepted())
      settings.log(std::string("升级包签名无效（") + platform::PackageStatusName(check.package.status) + "）：" +
                   PrintableForLog(package_path) + "：" + PrintableForLog(check.package.detail));
    return check;
  }
  check.signature = platform::VerifyCodeSignature(copy.path, settings.signer, settings.trust);
  if (!check.signature.verified())
    settings.log(std::string("升级包签名无效（") + platform::SignatureStatusName(check.signature.status) + "）：" +
                 PrintableForLog(package_path) + "：" + PrintableForLog(check.signature.detail));
  return check;
}

UpgradeResult FinishUpgrade(const UpgradeCheck& check, HWND main_window, const UpgradeSettings& settings) {
  if (check.copy_path.empty()) return Fail(UpgradeResult::kNotStarted);

  if (check.debian) {
    if (check.package.accepted()) return InstallDebianUpgrade(check, main_window, settings);
    RemoveCopy(check);
    // An unreadable file or keyring, or a system without Debian packages,
    // says nothing against the package.
    if (check.package.status == platform::PackageStatus::kUnreadable ||
        check.package.status == platform::PackageStatus::kNotAvailable)
      return Fail(UpgradeResult::kNotStarted);
    return Refuse(check.package_path, settings);
  }
  if (!check.signature.verified()) {
    RemoveCopy(check);
    // An unreadable file or trust store says nothing against the package.
    if (check.signature.status == platform::SignatureStatus::kUnreadable) return Fail(UpgradeResult::kNotStarted);
    return Refuse(check.package_path, settings);
  }

  // The installer starts on the desktop, made when missing.
  platform::EnsureDirectory(settings.desktop_folder, false);
  std::string why;
  if (!platform::LaunchFileWithDefaultApplication(check.copy_path, settings.desktop_folder, &why)) {
    RemoveCopy(check);
    settings.log("升级包无法启动：" + PrintableForLog(check.copy_path) + "：" + PrintableForLog(why));
    return Fail(UpgradeResult::kNotStarted);
  }
  // The copy stays: the installer runs from it after the client has gone.
  settings.log("升级包已启动：" + PrintableForLog(check.copy_path) + "（签名者：" +
               PrintableForLog(check.signature.signer) + "）");
  platform::PostMessage(main_window, WM_CLOSE, 0, 0);
  return UpgradeResult::kStarted;
}

UpgradeResult InstallUpgradePackage(const std::string& package_path, HWND main_window,
                                    const UpgradeSettings& settings) {
  return FinishUpgrade(CheckUpgradePackage(package_path, settings), main_window, settings);
}

void OnUpgradeInstallCommand(ClientBrowserHandler* handler, HWND main_window) {
  if (!handler) return;
  std::optional<std::string> package = handler->TakeCompletedPackage();
  if (!package) return;
  ShowUpgradeChecking();
  auto check = [path = *package, main_window, settings = DefaultUpgradeSettings()] {
    UpgradeCheck done = CheckUpgradePackage(path, settings);
    {
      std::lock_guard<std::mutex> lock(Finished().lock);
      Finished().queue.emplace_back(std::move(done), settings);
    }
    platform::PostMessage(main_window, WM_COMMAND, ID_UPGRADE_CHECKED, 0);
  };
  try {
    std::thread(check).detach();
  } catch (const std::system_error&) {
    check();  // no thread to be had: the window waits, the upgrade goes on
  }
}

void OnUpgradeCheckedCommand(ClientBrowserHandler* handler, HWND main_window) {
  std::optional<std::pair<UpgradeCheck, UpgradeSettings>> finished;
  {
    std::lock_guard<std::mutex> lock(Finished().lock);
    if (Finished().queue.empty()) return;
    finished = std::move(Finished().queue.front());
    Finished().queue.pop_front();
  }
  const auto& [check, settings] = *finished;
  CloseUpgradeProgress();
  UpgradeResult result = UpgradeResult::kNotStarted;
  if (upgrade_cancelled.exchange(false)) {
    // The user pressed 取消升级 while the package was being checked.
    RemoveCopy(check);
    settings.log("升级已取消：" + PrintableForLog(check.package_path));
  } else {
    result = FinishUpgrade(check, main_window, settings);
  }
  // Once an installer has the package, later ones are not wanted.
  if (handler)
    handler->EndPackageCheck(result == UpgradeResult::kStarted || result == UpgradeResult::kInstalling);
}
