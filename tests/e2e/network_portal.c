/* The desktop portal's network monitor (org.freedesktop.portal.NetworkMonitor)
 * for the end-to-end tests: GIO's network monitor in a program started with
 * GIO_USE_NETWORK_MONITOR=portal (and portals in use: GTK_USE_PORTAL=1 or
 * GIO_USE_PORTALS=1) follows it, so a test can take the network away and
 * give it back without touching the machine's own.
 *
 *   network_portal AVAILABLE
 *
 * Runs on the session bus of DBUS_SESSION_BUS_ADDRESS, AVAILABLE (0 or 1) at
 * first. Prints "ready" once it owns the name. A line "available N" on
 * standard input changes it and announces the change (signal "changed"), as
 * the portal does when the system's connection comes and goes; it answers
 * "changed N" once the signal is on its way. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kPath[] = "/org/freedesktop/portal/desktop";
static const char kInterface[] = "org.freedesktop.portal.NetworkMonitor";

static const char kIntrospection[] =
    "<node><interface name='org.freedesktop.portal.NetworkMonitor'>"
    " <method name='GetAvailable'><arg type='b' direction='out'/></method>"
    " <method name='GetMetered'><arg type='b' direction='out'/></method>"
    " <method name='GetConnectivity'><arg type='u' direction='out'/></method>"
    " <method name='GetStatus'><arg type='a{sv}' direction='out'/></method>"
    " <method name='CanReach'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "  <arg type='b' direction='out'/></method>"
    " <signal name='changed'/>"
    " <property name='version' type='u' access='read'/>"
    "</interface></node>";

static GDBusConnection* bus;
static gboolean available;

/* GNetworkConnectivity: full with the network, local without. */
static guint32 Connectivity(void) { return available ? 4 : 1; }

static void OnCall(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                   const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)parameters, (void)data;
  if (strcmp(method, "GetStatus") == 0) {
    GVariantBuilder status;
    g_variant_builder_init(&status, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&status, "{sv}", "available", g_variant_new_boolean(available));
    g_variant_builder_add(&status, "{sv}", "metered", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&status, "{sv}", "connectivity", g_variant_new_uint32(Connectivity()));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &status));
  } else if (strcmp(method, "GetConnectivity") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", Connectivity()));
  } else if (strcmp(method, "GetMetered") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else {  /* GetAvailable, CanReach: whether there is a network at all */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", available));
  }
}

static GVariant* GetProperty(GDBusConnection* connection, const char* sender, const char* path,
                             const char* interface, const char* property, GError** error, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)property, (void)error, (void)data;
  return g_variant_new_uint32(3);  /* version: GetStatus is there */
}

static gboolean OnInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) exit(0);
  unsigned value;
  if (sscanf(line, "available %u", &value) == 1) {
    available = value != 0;
    g_dbus_connection_emit_signal(bus, NULL, kPath, kInterface, "changed", NULL, NULL);
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    printf("changed %u\n", value);
    fflush(stdout);
  }
  g_free(line);
  return TRUE;
}

static void OnNameAcquired(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void OnNameLost(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)data;
  fprintf(stderr, "network_portal: could not own %s\n", name);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s AVAILABLE\n", argv[0]);
    return 2;
  }
  available = atoi(argv[1]) != 0;
  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "network_portal: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  static const GDBusInterfaceVTable vtable = {OnCall, GetProperty, NULL, {0}};
  g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, NULL, NULL, NULL);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, OnNameAcquired,
                               OnNameLost, NULL, NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, OnInput, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
