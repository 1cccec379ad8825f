// One client per desktop session: GApplication's uniqueness on the session
// bus where there is one, and a socket in the user's runtime folder beside
// it. The first client holds both; a later start that has a bus reaches it
// there, one without a bus through the socket.
//
// The socket's claim is an flock(2) on a lock file next to it: the kernel
// drops it when its holder dies, however it dies, so a client that crashed
// leaves nothing that blocks the next start (the socket file it left is
// replaced). The bus name likewise goes with its owner's connection.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/single_instance.h"

namespace platform {
namespace {

// How long a later start waits for the first client's answer, and for its
// socket while the first is between taking the lock and listening.
constexpr int kAnswerTimeoutSeconds = 25;
constexpr gint64 kListenWaitMicroseconds = 10 * G_USEC_PER_SEC;

struct Claim {
  std::function<void(const std::string&)> on_later_start;
  GApplication* app = nullptr;
  GSocketService* service = nullptr;
  int lock_fd = -1;
};

// Lives as long as the process: the claim is the process's.
Claim& TheClaim() {
  static Claim* claim = new Claim;
  return *claim;
}

void HandTo(const std::string& address) {
  if (TheClaim().on_later_start) TheClaim().on_later_start(address);
}

std::string Why(GError* error) {
  std::string why = error ? error->message : "unknown error";
  g_clear_error(&error);
  return why;
}

// ---- the session bus

std::string ObjectPath(const std::string& app_id) {
  std::string path = "/" + app_id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

void OnShowAction(GSimpleAction*, GVariant* parameter, gpointer) {
  HandTo(parameter ? g_variant_get_string(parameter, nullptr) : "");
}

// The desktop activating the application (a launcher, a D-Bus activation).
void OnActivate(GApplication*, gpointer) { HandTo(""); }

// Nothing when no session bus answers.
std::optional<InstanceResult> ClaimOnBus(const std::string& app_id, const std::string& address) {
  GApplication* app = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* show = g_simple_action_new("show", G_VARIANT_TYPE_STRING);
  g_signal_connect(show, "activate", G_CALLBACK(OnShowAction), nullptr);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(show));
  g_object_unref(show);
  g_signal_connect(app, "activate", G_CALLBACK(OnActivate), nullptr);

  GError* error = nullptr;
  // Without a bus GApplication registers as a lone primary and has no connection.
  if (!g_application_register(app, nullptr, &error) || !g_application_get_dbus_connection(app)) {
    g_clear_error(&error);
    g_object_unref(app);
    return std::nullopt;
  }
  if (!g_application_get_is_remote(app)) {
    TheClaim().app = app;
    return InstanceResult{InstanceClaim::kFirst, "session bus"};
  }
  // The first client's "show" action, called directly so that its answer is
  // awaited: the request has been taken when this returns.
  GVariant* parameter = g_variant_new_variant(g_variant_new_string(address.c_str()));
  GVariant* reply = g_dbus_connection_call_sync(
      g_application_get_dbus_connection(app), app_id.c_str(), ObjectPath(app_id).c_str(), "org.gtk.Actions",
      "Activate",
      g_variant_new("(s@av@a{sv})", "show", g_variant_new_array(G_VARIANT_TYPE_VARIANT, &parameter, 1),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutSeconds * 1000, nullptr, &error);
  g_object_unref(app);
  if (!reply) return InstanceResult{InstanceClaim::kUnreachable, "session bus: " + Why(error)};
  g_variant_unref(reply);
  return InstanceResult{InstanceClaim::kHandedOver, "session bus"};
}

// ---- the socket in the runtime folder

// Answers first, so the later start can end while this one shows itself.
void OnRequestLine(GObject* source, GAsyncResult* result, gpointer) {
  GDataInputStream* in = G_DATA_INPUT_STREAM(source);
  auto* connection = static_cast<GIOStream*>(g_object_get_data(G_OBJECT(in), "qv-connection"));
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(in, result, &length, nullptr);
  if (line) {
    g_output_stream_write_all(g_io_stream_get_output_stream(connection), "ok\n", 3, nullptr, nullptr, nullptr);
    g_output_stream_flush(g_io_stream_get_output_stream(connection), nullptr, nullptr);
  }
  g_io_stream_close(connection, nullptr, nullptr);
  if (line) HandTo(line);
  g_free(line);
  g_object_unref(in);
}

gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  g_object_set_data_full(G_OBJECT(in), "qv-connection", g_object_ref(connection), g_object_unref);
  g_data_input_stream_read_line_async(in, G_PRIORITY_DEFAULT, nullptr, OnRequestLine, nullptr);
  return TRUE;
}

// The folder of the claim: the user's runtime folder (XDG_RUNTIME_DIR, else
// GLib's fallback in the user's cache folder), readable by the user alone.
bool PrivateFolder(const std::string& path, std::string* why) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    *why = "cannot create " + path + ": " + g_strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    *why = path + " is not a folder of this user's";
    return false;
  }
  if ((st.st_mode & 077) != 0) chmod(path.c_str(), 0700);
  return true;
}

InstanceResult HandOverBySocket(const std::string& socket_path, const std::string& address) {
  GSocketAddress* where = g_unix_socket_address_new(socket_path.c_str());
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kAnswerTimeoutSeconds);
  GSocketConnection* connection = nullptr;
  GError* error = nullptr;
  // The first client may hold the lock but not listen yet; it will shortly.
  gint64 give_up = g_get_monotonic_time() + kListenWaitMicroseconds;
  while (!(connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(where), nullptr, &error))) {
    bool not_yet = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                   g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
    if (!not_yet || g_get_monotonic_time() > give_up) break;
    g_clear_error(&error);
    g_usleep(50 * 1000);
  }
  g_object_unref(client);
  g_object_unref(where);
  if (!connection) return {InstanceClaim::kUnreachable, "runtime folder socket: " + Why(error)};

  std::string request = address + "\n";
  char answer[4] = {};
  gsize got = 0;
  bool ok = g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), request.data(),
                                      request.size(), nullptr, nullptr, &error) &&
            g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), answer, 3, &got,
                                    nullptr, &error) &&
            got == 3 && std::string(answer) == "ok\n";
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
  if (!ok) return {InstanceClaim::kUnreachable, "runtime folder socket: " + (error ? Why(error) : "no answer")};
  return {InstanceClaim::kHandedOver, "runtime folder socket"};
}

InstanceResult ClaimBySocket(const std::string& app_id, const std::string& address) {
  std::string folder = std::string(g_get_user_runtime_dir()) + "/" + app_id;
  std::string why;
  // Without a folder of its own nothing can be claimed or reached: run alone.
  if (!PrivateFolder(folder, &why)) return {InstanceClaim::kFirst, "alone (" + why + ")"};
  std::string lock_path = folder + "/lock", socket_path = folder + "/socket";
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {InstanceClaim::kFirst, "alone (cannot open " + lock_path + ": " + g_strerror(errno) + ")"};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return HandOverBySocket(socket_path, address);
  }
  TheClaim().lock_fd = fd;
  // A crashed client's socket file, if any.
  unlink(socket_path.c_str());
  GSocketService* service = g_socket_service_new();
  GSocketAddress* where = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), where, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(where);
  if (!listening) {
    g_object_unref(service);
    return {InstanceClaim::kFirst, "runtime folder socket, not listening: " + Why(error)};
  }
  g_signal_connect(service, "incoming", G_CALLBACK(OnIncoming), nullptr);
  g_socket_service_start(service);
  TheClaim().service = service;
  return {InstanceClaim::kFirst, "runtime folder socket"};
}

}  // namespace

InstanceResult ClaimSessionInstance(const std::string& app_id, const std::string& address,
                                    std::function<void(const std::string&)> on_later_start) {
  TheClaim().on_later_start = std::move(on_later_start);
  std::optional<InstanceResult> bus = ClaimOnBus(app_id, address);
  if (bus && bus->claim != InstanceClaim::kFirst) return *bus;
  // Also with a bus: a later start that has none finds this client here.
  InstanceResult socket = ClaimBySocket(app_id, address);
  if (socket.claim != InstanceClaim::kFirst) {
    // A client without a bus got here first: it is the session's.
    if (TheClaim().app) g_clear_object(&TheClaim().app);
    return socket;
  }
  if (bus) socket.how = bus->how + " and " + socket.how;
  return socket;
}

}  // namespace platform
