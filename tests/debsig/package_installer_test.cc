// Handing an accepted package to the system's installer: a recording
// PackageKit stand-in on a private system bus, and a recording desktop
// application for Debian packages.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/package_installer.h"
#include "tests/support/wait.h"

namespace {

using platform::PackageInstall;
using platform::PackageInstaller;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A bus of its own, for the test alone, that the code under test takes for
// the system bus (DBUS_SYSTEM_BUS_ADDRESS).
class PrivateBus {
 public:
  // Returns once the daemon has printed its address or closed its output. The configuration is
  // written through a temporary stream, which closes at the end of that statement, so the file is
  // complete before the daemon starts. With unix:dir= the daemon picks the socket's name itself,
  // which is why the address has to be read back.
  explicit PrivateBus(const std::string& folder) {
    const std::string config = folder + "/bus.conf";
    std::ofstream(config) << "<busconfig><listen>unix:dir=" << folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>";
    const std::string config_arg = "--config-file=" + config;
    const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address", nullptr};
    gint out = -1;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the destructor, whose waitpid would otherwise
    // have nothing to wait for.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid_, nullptr,
                                  &out, nullptr, &error)) {
      ADD_FAILURE() << "dbus-daemon: " << error->message;
      g_clear_error(&error);
      return;
    }
    // Its first line is the address, written once it listens.
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') address_ += c;
    close(out);
  }
  ~PrivateBus() {
    // The code's connection to "the system bus" would end the process when
    // the bus goes (GIO's rule for the shared bus connections).
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
    // pid_ stays 0 when the daemon did not start, and kill with 0 would signal the test's whole
    // process group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits for the daemon to be gone, so that the folder with its socket can be removed
      // afterwards.
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
  }
  // Empty when the daemon did not start or ended without printing a line.
  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
};

// GDBus checks incoming calls against this description: one with an unknown method or other
// argument types is answered with an error and does not reach OnCall. The constructor picks the
// interfaces by position, so their order here matters.
constexpr char kPackageKitXml[] = R"(<node>
  <interface name="org.freedesktop.PackageKit">
    <method name="CreateTransaction"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.PackageKit.Transaction">
    <method name="SetHints"><arg type="as" direction="in"/></method>
    <method name="InstallFiles"><arg type="t" direction="in"/><arg type="as" direction="in"/></method>
    <signal name="ErrorCode"><arg type="u"/><arg type="s"/></signal>
    <signal name="Finished"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// Answers as PackageKit does and writes down every call. How a transaction
// ends once InstallFiles is called is the test's choice.
class PackageKitStandIn {
 public:
  // kSuccess sends Finished alone, kRefused sends ErrorCode and then Finished, and kLeave drops
  // off the bus without sending either.
  enum class End { kSuccess, kRefused, kLeave };

  // Uses a connection of its own instead of GIO's shared one, so that it is a separate peer on the
  // bus and can leave without closing the connection of the code under test.
  PackageKitStandIn(const std::string& address, End end) : end_(end) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
      return;
    }
    info_ = g_dbus_node_info_new_for_xml(kPackageKitXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&PackageKitStandIn::OnCall, nullptr, nullptr, {}};
    // Both objects are registered before the name is requested, so whoever sees the name can
    // already call them. OnCall is run from the main context of the registering thread, so calls
    // are answered only while that context is iterated, and calls_ needs no lock.
    g_dbus_connection_register_object(connection_, "/org/freedesktop/PackageKit", info_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_connection_register_object(connection_, kTransaction, info_->interfaces[1], &vtable, this, nullptr,
                                      nullptr);
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.PackageKit", 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
      return;
    }
    g_variant_unref(reply);
  }
  // After kLeave the connection is already closed: ReleaseName then gives no reply, and only the
  // references are left to drop.
  ~PackageKitStandIn() {
    if (connection_) {
      // Released with an answer, so that the next test's question to the bus
      // comes after it.
      GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "ReleaseName",
                                                    g_variant_new("(s)", "org.freedesktop.PackageKit"), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (info_) g_dbus_node_info_unref(info_);
  }

  // One string for each call, in order of arrival: the method, then for transaction calls the
  // object path and the arguments, separated by spaces.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  static constexpr char kTransaction[] = "/org/freedesktop/PackageKit/test_1";

  // Serves both registered objects and tells the calls apart by method name alone. Each call is
  // recorded before it is answered, so a caller that has its answer can count on the record.
  static void OnCall(GDBusConnection* connection, const char*, const char* path, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<PackageKitStandIn*>(data);
    std::string call = method;
    if (g_str_equal(method, "CreateTransaction")) {
      self->calls_.push_back(call);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kTransaction));
      return;
    }
    call += std::string(" ") + path;
    if (g_str_equal(method, "SetHints")) {
      // The format ^a&s allocates only the array and borrows the strings from parameters, so
      // g_autofree on the array is enough and the strings must be copied to be kept.
      g_autofree const char** hints = nullptr;
      g_variant_get(parameters, "(^a&s)", &hints);
      for (const char** h = hints; *h; ++h) call += std::string(" ") + *h;
      self->calls_.push_back(call);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // What remains is InstallFiles, the only other method in the description.
    guint64 flags = 0;
    g_autofree const char** files = nullptr;
    g_variant_get(parameters, "(t^a&s)", &flags, &files);
    call += " flags=" + std::to_string(flags);
    for (const char** f = files; *f; ++f) call += std::string(" ") + *f;
    self->calls_.push_back(call);
    // The answer goes out before any signal. Messages on one connection keep their order, so the
    // caller learns that the call was accepted before it learns how the transaction ended.
    g_dbus_method_invocation_return_value(invocation, nullptr);

    // Without a destination the signal is broadcast to those who subscribed to it. The floating
    // args are consumed by the emission.
    auto emit = [&](const char* name, GVariant* args) {
      g_dbus_connection_emit_signal(connection, nullptr, kTransaction, "org.freedesktop.PackageKit.Transaction", name,
                                    args, nullptr);
    };
    switch (self->end_) {
      case End::kSuccess:
        emit("Finished", g_variant_new("(uu)", 1u, 1200u));
        break;
      case End::kRefused:
        // Sent before Finished, so that the text is already known when the transaction ends.
        emit("ErrorCode", g_variant_new("(us)", 4u, "Failed to obtain authentication."));
        emit("Finished", g_variant_new("(uu)", 2u, 300u));
        break;
      case End::kLeave:
        // Pushes out the answer to InstallFiles before closing. Otherwise the caller might see a
        // failed call instead of a transaction whose service vanished.
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        break;
    }
  }

  End end_;
  // This and info_ stay null when the constructor stops early, hence the destructor's checks.
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::vector<std::string> calls_;
};

// The folder tree, the desktop application and the bus belong to the suite, while each test gets
// its own folder and package file. The environment variables have to be set before GIO first looks
// up an application or the system bus, since it keeps what it found.
class PackageInstallerTest : public ::testing::Test {
 protected:
  // The desktop's application for Debian packages, for this process: GIO
  // reads where applications are once.
  static void SetUpTestSuite() {
    // The process ID keeps runs at the same time apart, and also the child process of the last
    // test.
    root_ = std::filesystem::temp_directory_path() / ("quorvel-installer-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ + "/share/applications");
    std::filesystem::create_directories(root_ + "/config");
    const std::string script = root_ + "/installer.sh";
    // The script writes its working folder and its arguments, one to a line, to a temporary name
    // and then renames it. A test that sees started.txt therefore sees it complete.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > " << root_ << "/started.tmp && mv "
                          << root_ << "/started.tmp " << root_ << "/started.txt\n";
    // The script is started directly through its #! line, so it needs the execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(root_ + "/share/applications/installer.desktop")
        << "[Desktop Entry]\nType=Application\nName=installer\nExec=" << script
        << " %f\nMimeType=application/vnd.debian.binary-package;\n";
    // Makes the script the default for the type, ahead of other applications that may handle it.
    std::ofstream(root_ + "/config/mimeapps.list")
        << "[Default Applications]\napplication/vnd.debian.binary-package=installer.desktop\n";
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    // One bus for the process: the code keeps its connection to it.
    bus_ = new PrivateBus(root_);
    ASSERT_FALSE(bus_->address().empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The bus goes first, as its socket and configuration lie in the folder removed below.
    delete bus_;
    bus_ = nullptr;
    std::filesystem::remove_all(root_);
  }

  void SetUp() override {
    folder_ = root_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder_ + "/desktop");
    package_ = folder_ + "/quorvel-client_2.2.2_amd64.deb";
    // Enough of a package for its type to be known by its contents too.
    std::ofstream(package_) << "!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n";
    // A file left by an earlier test would be taken for a start of the application in this one.
    std::filesystem::remove(root_ + "/started.txt");
  }

  // Runs one installation to its end and checks that the callback came exactly once by then. If
  // the wait runs out, the test is marked failed and a default PackageInstall is returned, so the
  // caller never reads an empty optional.
  PackageInstall Install() {
    std::optional<PackageInstall> outcome;
    int calls = 0;
    platform::InstallDebianPackage(package_, folder_ + "/desktop", [&](const PackageInstall& o) {
      outcome = o;
      ++calls;
    });
    EXPECT_TRUE(test_support::WaitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(calls, outcome ? 1 : 0);
    return outcome.value_or(PackageInstall{});
  }

  static std::string root_;
  static PrivateBus* bus_;
  std::string folder_, package_;
};
std::string PackageInstallerTest::root_;
PrivateBus* PackageInstallerTest::bus_ = nullptr;

TEST_F(PackageInstallerTest, PackageKitInstallsTheFileAndItsEndIsTheOutcome) {
  // Has to own the name before Install asks for it. Its destructor gives the name up at the end of
  // the test, so that a later test can run without PackageKit.
  PackageKitStandIn packagekit(bus_->address(), PackageKitStandIn::End::kSuccess);
  const PackageInstall outcome = Install();
  EXPECT_TRUE(outcome.ok) << outcome.detail;
  EXPECT_EQ(outcome.installer, PackageInstaller::kPackageKit);
  const std::string transaction = "/org/freedesktop/PackageKit/test_1";
  // Compares the whole list, so an extra call, another order, a missing hint or a flag other than
  // 0 fails the test.
  EXPECT_EQ(packagekit.calls(), (std::vector<std::string>{"CreateTransaction",
                                                         "SetHints " + transaction + " interactive=true",
                                                         "InstallFiles " + transaction + " flags=0 " + package_}));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/started.txt"));
}

TEST_F(PackageInstallerTest, PackageKitsErrorIsTheFailure) {
  PackageKitStandIn packagekit(bus_->address(), PackageKitStandIn::End::kRefused);
  const PackageInstall outcome = Install();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.installer, PackageInstaller::kPackageKit);
  EXPECT_NE(outcome.detail.find("Failed to obtain authentication."), std::string::npos) << outcome.detail;
  // A refusal by PackageKit is final: the desktop's application must not be tried after it.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/started.txt"));
}

TEST_F(PackageInstallerTest, PackageKitLeavingMidwayIsTheFailure) {
  PackageKitStandIn packagekit(bus_->address(), PackageKitStandIn::End::kLeave);
  // No Finished signal will come here, so the outcome has to follow from the service's
  // disappearance; waiting for the signal alone would run into the time limit.
  const PackageInstall outcome = Install();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.installer, PackageInstaller::kPackageKit);
  EXPECT_NE(outcome.detail.find("left the system bus"), std::string::npos) << outcome.detail;
}

TEST_F(PackageInstallerTest, WithoutPackageKitTheDesktopsApplicationGetsTheFile) {
  const PackageInstall outcome = Install();
  EXPECT_TRUE(outcome.ok) << outcome.detail;
  EXPECT_EQ(outcome.installer, PackageInstaller::kDesktop);
  // The outcome can arrive before the started script has written its file, so this is a second
  // wait.
  ASSERT_TRUE(test_support::WaitUntil([&] { return std::filesystem::exists(root_ + "/started.txt"); }));
  // The first line is the working folder, the second the only argument; a further argument would
  // add a line.
  EXPECT_EQ(ReadFile(root_ + "/started.txt"), folder_ + "/desktop\n" + package_ + "\n");
}

// Neither installer: a process of its own, since GIO reads the desktop's
// applications once per process.
TEST_F(PackageInstallerTest, WithNeitherTheFailureSaysSo) {
  // In this style the child runs the test binary afresh, up to the statement below, instead of
  // carrying on from a fork. GIO has therefore read no applications yet when the statement changes
  // the two folders.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child has been through SetUpTestSuite itself, so it has its own bus and its own root_,
  // named after its own process ID. It must remove both here, because _exit skips
  // TearDownTestSuite. The exit code carries the verdict to the parent, and the printed detail is
  // matched as well.
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", (folder_ + "/empty-share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder_ + "/empty-config").c_str(), 1);
        const PackageInstall outcome = Install();
        const bool said = !outcome.ok && outcome.installer == PackageInstaller::kNone &&
                          outcome.detail.find("no PackageKit") != std::string::npos &&
                          outcome.detail.find("application/vnd.debian.binary-package") != std::string::npos;
        fprintf(stderr, "detail: %s\n", outcome.detail.c_str());
        delete bus_;
        std::filesystem::remove_all(root_);
        _exit(said ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "detail: no PackageKit");
}

}  // namespace
