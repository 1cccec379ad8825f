#include "shell/upgrade.h"

#include <cstdint>
#include <optional>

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

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
    const std::string folder = copies_folder + "/" + name;
    const std::optional<int64_t> made = platform::FileModifiedTime(folder);
    if (!made || now - *made < kOldCopySeconds) continue;
    for (const std::string& file : platform::ListFiles(folder, "")) platform::RemoveFile(folder + "/" + file);
    platform::RemoveDirectory(folder);
  }
}

PrivateCopy CopyPackage(const std::string& package_path, const UpgradeSettings& settings) {
  PrivateCopy copy;
  const std::string name = BaseName(package_path);
  if (name.empty() || !platform::CreatePrivateDirectory(settings.copies_folder)) return copy;
  RemoveOldCopies(settings.copies_folder);
  copy.folder = platform::MakeUniqueDirectory(settings.copies_folder, kCopyPrefix);
  if (copy.folder.empty()) return copy;
  const std::string path = copy.folder + "/" + name;
  if (platform::CopyToNewFile(package_path, path)) copy.path = path;
  return copy;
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

// A Debian package: the build's key, the client's own newer build for this
// machine, then the system's package installer (PackageKit, which asks for
// an administrator, or the desktop's application for Debian packages).
UpgradeResult InstallDebianUpgrade(const PrivateCopy& copy, const std::string& package_path, HWND main_window,
                                   const UpgradeSettings& settings) {
  const platform::PackageCheck check = platform::VerifyDebianPackage(copy.path, settings.debian);
  if (!check.accepted()) {
    copy.Remove();
    settings.log(std::string("升级包签名无效（") + platform::PackageStatusName(check.status) + "）：" +
                 PrintableForLog(package_path) + "：" + PrintableForLog(check.detail));
    if (check.status == platform::PackageStatus::kUnreadable) return Fail(UpgradeResult::kNotStarted);
    return Refuse(package_path, settings);
  }
  platform::EnsureDirectory(settings.desktop_folder, false);
  settings.log("升级包已交给安装程序：" + PrintableForLog(copy.path) + "（签名者：" + check.signer + "，版本：" +
               PrintableForLog(check.version) + "）");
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
          platform::UserDataDirectory() + "/quorvel/packages",
          platform::DesktopDirectory(),
          AppendLogLine,
          {platform::ProgramModulesDirectory() + "/" + kPackageKeyringName, kPackageSignerKey, kClientPackageName,
           platform::DebianArchitecture(), kClientVersion}};
}

UpgradeResult InstallUpgradePackage(const std::string& package_path, HWND main_window,
                                    const UpgradeSettings& settings) {
  const std::string shown = PrintableForLog(package_path);
  const PrivateCopy copy = CopyPackage(package_path, settings);
  if (copy.path.empty()) {
    copy.Remove();
    settings.log("升级包无法复制：" + shown);
    return Fail(UpgradeResult::kNotStarted);
  }
  if (IsDebianPackageName(copy.path)) return InstallDebianUpgrade(copy, package_path, main_window, settings);

  const platform::SignatureCheck check = platform::VerifyCodeSignature(copy.path, settings.signer, settings.trust);
  if (!check.verified()) {
    copy.Remove();
    settings.log(std::string("升级包签名无效（") + platform::SignatureStatusName(check.status) + "）：" + shown +
                 "：" + PrintableForLog(check.detail));
    // An unreadable file or trust store says nothing against the package.
    if (check.status == platform::SignatureStatus::kUnreadable) return Fail(UpgradeResult::kNotStarted);
    return Refuse(package_path, settings);
  }

  // The installer starts on the desktop, made when missing.
  platform::EnsureDirectory(settings.desktop_folder, false);
  std::string why;
  if (!platform::LaunchFileWithDefaultApplication(copy.path, settings.desktop_folder, &why)) {
    copy.Remove();
    settings.log("升级包无法启动：" + PrintableForLog(copy.path) + "：" + PrintableForLog(why));
    return Fail(UpgradeResult::kNotStarted);
  }
  // The copy stays: the installer runs from it after the client has gone.
  settings.log("升级包已启动：" + PrintableForLog(copy.path) + "（签名者：" + PrintableForLog(check.signer) + "）");
  platform::PostMessage(main_window, WM_CLOSE, 0, 0);
  return UpgradeResult::kStarted;
}

void OnUpgradeInstallCommand(ClientBrowserHandler* handler, HWND main_window) {
  if (!handler) return;
  HideUpgradeProgress();
  InstallUpgradePackage(handler->GetLastDownloadPath(), main_window, DefaultUpgradeSettings());
}
