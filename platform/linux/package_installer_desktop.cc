// Installing an accepted Debian package: PackageKit's local-file install
// over the system bus where PackageKit is there (as software centres do; it
// asks polkit, which asks for an administrator), else the desktop's default
// application for Debian packages.
//
// PackageKit's answer to InstallFiles comes before the install: the
// transaction's Finished signal (after any ErrorCode) is its end, and the
// client waits for it, since polkit asks about the caller while it is
// still there.
#include <gio/gio.h>

#include <memory>

#include "platform/package_installer.h"
#include "platform/shell.h"

namespace platform {

namespace {

constexpr char kPackageKit[] = "org.freedesktop.PackageKit";
constexpr char kPackageKitPath[] = "/org/freedesktop/PackageKit";
constexpr char kTransactionInterface[] = "org.freedesktop.PackageKit.Transaction";
constexpr guint32 kExitSuccess = 1;  // PkExitEnum
// No transaction flags: not "only trusted", since a local file comes from
// no repository. PackageKit then asks polkit for installing untrusted
// software, which takes an administrator.
constexpr guint64 kTransactionFlags = 0;

// One install, shared by every call and subscription under way: each holds
// a reference (a heap std::shared_ptr as its user data), so a late reply or
// signal finds it still there, and over.
struct Install {
  std::string path;
  std::string folder;
  std::function<void(const PackageInstall&)> done;
  GDBusConnection* bus = nullptr;
  std::string transaction;
  guint finished = 0, error_code = 0, watch = 0;
  std::string error;  // the transaction's last ErrorCode
  bool over = false;

  ~Install() {
    if (bus) g_object_unref(bus);
  }
};
using Ref = std::shared_ptr<Install>;

gpointer Hold(const Ref& install) { return new Ref(install); }
void Drop(gpointer data) { delete static_cast<Ref*>(data); }
// A call's reference: taken back when its reply comes.
Ref Take(gpointer data) {
  std::unique_ptr<Ref> held(static_cast<Ref*>(data));
  return *held;
}
// A subscription's reference: it stays until the subscription ends.
Install* Peek(gpointer data) { return static_cast<Ref*>(data)->get(); }

std::string TakeMessage(GError* error) {
  if (!error) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  std::string message = error->message;
  g_clear_error(&error);
  return message;
}

void Finish(Install* install, bool ok, PackageInstaller installer, std::string detail) {
  if (install->over) return;
  install->over = true;
  // Subscriptions drop their references once GLib is done with them.
  if (install->finished) g_dbus_connection_signal_unsubscribe(install->bus, install->finished);
  if (install->error_code) g_dbus_connection_signal_unsubscribe(install->bus, install->error_code);
  if (install->watch) g_bus_unwatch_name(install->watch);
  install->finished = install->error_code = install->watch = 0;
  auto done = std::move(install->done);
  done(PackageInstall{ok, installer, std::move(detail)});
}

void UseDesktop(Install* install, const std::string& why_not_packagekit) {
  std::string why;
  if (LaunchFileWithDefaultApplication(install->path, install->folder, &why)) {
    Finish(install, true, PackageInstaller::kDesktop, "");
    return;
  }
  Finish(install, false, PackageInstaller::kNone, why_not_packagekit + "; " + why);
}

void Fail(Install* install, const std::string& what) {
  Finish(install, false, PackageInstaller::kPackageKit, what);
}

// The reply of a call made with Hold(install) as its data, or null (and the
// install failed) on an error. The install is null once it is over.
GVariant* Reply(GObject* source, GAsyncResult* result, Install* install, const char* method) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (install->over) {
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    return nullptr;
  }
  if (!reply) Fail(install, std::string(method) + ": " + TakeMessage(error));
  return reply;
}

void OnErrorCode(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                 gpointer data) {
  Install* install = Peek(data);
  guint32 code = 0;
  const char* details = "";
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) g_variant_get(parameters, "(u&s)", &code, &details);
  install->error = std::string(details) + " (error " + std::to_string(code) + ")";
}

void OnFinished(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                gpointer data) {
  Install* install = Peek(data);
  guint32 exit = 0, runtime = 0;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) g_variant_get(parameters, "(uu)", &exit, &runtime);
  if (exit == kExitSuccess)
    Finish(install, true, PackageInstaller::kPackageKit, install->transaction);
  else
    Fail(install, install->error.empty() ? "transaction ended with exit " + std::to_string(exit) : install->error);
}

void OnVanished(GDBusConnection*, const char*, gpointer data) {
  Fail(Peek(data), "PackageKit left the system bus");
}

void OnInstallFiles(GObject* source, GAsyncResult* result, gpointer data) {
  Ref install = Take(data);
  if (GVariant* reply = Reply(source, result, install.get(), "InstallFiles")) g_variant_unref(reply);
  // Finished ends it.
}

void OnSetHints(GObject* source, GAsyncResult* result, gpointer data) {
  Ref install = Take(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);  // hints are a wish; the install goes on without them
  if (install->over) return;
  const char* paths[] = {install->path.c_str(), nullptr};
  g_dbus_connection_call(install->bus, kPackageKit, install->transaction.c_str(), kTransactionInterface,
                         "InstallFiles", g_variant_new("(t^as)", kTransactionFlags, paths), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, OnInstallFiles, Hold(install));
}

void OnTransaction(GObject* source, GAsyncResult* result, gpointer data) {
  Ref install = Take(data);
  GVariant* reply = Reply(source, result, install.get(), "CreateTransaction");
  if (!reply) return;
  const char* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  install->transaction = path;
  g_variant_unref(reply);
  // Listening before the install starts, so that no signal is missed.
  install->error_code = g_dbus_connection_signal_subscribe(
      install->bus, kPackageKit, kTransactionInterface, "ErrorCode", install->transaction.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, OnErrorCode, Hold(install), Drop);
  install->finished = g_dbus_connection_signal_subscribe(
      install->bus, kPackageKit, kTransactionInterface, "Finished", install->transaction.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, OnFinished, Hold(install), Drop);
  install->watch = g_bus_watch_name_on_connection(install->bus, kPackageKit, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                  OnVanished, Hold(install), Drop);
  // Interactive: polkit may ask the user for a password.
  const char* hints[] = {"interactive=true", nullptr};
  g_dbus_connection_call(install->bus, kPackageKit, install->transaction.c_str(), kTransactionInterface, "SetHints",
                         g_variant_new("(^as)", hints), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnSetHints,
                         Hold(install));
}

void CreateTransaction(const Ref& install) {
  g_dbus_connection_call(install->bus, kPackageKit, kPackageKitPath, kPackageKit, "CreateTransaction", nullptr,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnTransaction, Hold(install));
}

void OnActivatable(GObject* source, GAsyncResult* result, gpointer data) {
  Ref install = Take(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  g_clear_error(&error);
  bool activatable = false;
  if (reply) {
    GVariantIter* names = nullptr;
    const char* name = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (g_variant_iter_loop(names, "&s", &name)) activatable = activatable || g_str_equal(name, kPackageKit);
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }
  if (activatable) CreateTransaction(install);
  else UseDesktop(install.get(), "no PackageKit on the system bus");
}

void OnHasOwner(GObject* source, GAsyncResult* result, gpointer data) {
  Ref install = Take(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  g_clear_error(&error);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  if (owned) {
    CreateTransaction(install);
    return;
  }
  g_dbus_connection_call(install->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         OnActivatable, Hold(install));
}

void OnBus(GObject*, GAsyncResult* result, gpointer data) {
  Ref install = Take(data);
  GError* error = nullptr;
  install->bus = g_bus_get_finish(result, &error);
  if (!install->bus) {
    UseDesktop(install.get(), "no system bus: " + TakeMessage(error));
    return;
  }
  g_dbus_connection_call(install->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", kPackageKit), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnHasOwner, Hold(install));
}

}  // namespace

void InstallDebianPackage(const std::string& path, const std::string& working_folder,
                          std::function<void(const PackageInstall&)> done) {
  auto install = std::make_shared<Install>();
  install->path = path;
  install->folder = working_folder;
  install->done = std::move(done);
  g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, OnBus, Hold(install));
}

}  // namespace platform
