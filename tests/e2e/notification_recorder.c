/* A desktop notification service (org.freedesktop.Notifications) for the
 * end-to-end tests: it records what it is asked to show and clicks a
 * notification when told to.
 *
 *   notification_recorder RECORD_FILE
 *
 * Runs on the session bus of DBUS_SESSION_BUS_ADDRESS. Prints "ready" once it
 * owns the name. Each Notify appends one record to RECORD_FILE: id, the
 * application name, summary, body and the actions (joined by ","), separated
 * by \x1f and ended by \x1e. A line "click ID" on standard input invokes the
 * notification's default action, as a click on its bubble does. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* GIO checks incoming calls against this text, so OnCall can unpack arguments without testing
   their types. The inputs of Notify are application name, id to replace, icon, summary, body,
   actions, hints and timeout. */
static const char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    " <method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "  <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "  <arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "  <arg type='u' direction='out'/></method>"
    " <method name='CloseNotification'><arg type='u' direction='in'/></method>"
    " <method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    " <method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "  <arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    " <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    " <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

static const char* record_path;
static GDBusConnection* bus;
/* The last id given out. Counting starts at 1 because 0 in a Notify call means that nothing is
   replaced. */
static guint32 last_id;

/* Opening and closing the file each time puts a record on disk before OnCall replies, so a client
   that has its id can already be checked against the file. */
static void Record(guint32 id, const char* app, const char* summary, const char* body, const char** actions) {
  FILE* f = fopen(record_path, "a");
  if (!f) return;
  fprintf(f, "%u\x1f%s\x1f%s\x1f%s\x1f", id, app, summary, body);
  /* The list alternates action keys and labels, so a default action labelled Open is written as
     "default,Open". An empty list writes nothing between the last \x1f and the \x1e. */
  for (const char** a = actions; *a; a++) fprintf(f, "%s%s", a == actions ? "" : ",", *a);
  fputs("\x1e", f);
  fclose(f);
}

static void OnCall(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                   const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (strcmp(method, "Notify") == 0) {
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    const char** actions;
    GVariant* hints;
    gint32 timeout;
    /* The & strings point into parameters and must not be freed. The actions array is allocated,
       though its strings are not, and hints is a new reference, so those two are released below. */
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    /* The first new notification gets 1; one replacing 1 keeps 1 and leaves the counter alone, and
       the next new one gets 2. */
    guint32 id = replaces ? replaces : ++last_id;
    Record(id, app, summary, body, actions);
    g_free(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (strcmp(method, "CloseNotification") == 0) {
    guint32 id;
    g_variant_get(parameters, "(u)", &id);
    g_dbus_method_invocation_return_value(invocation, NULL);
    /* Reason 3 in the notification specification means closed by a CloseNotification call. */
    g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "NotificationClosed", g_variant_new("(uu)", id, 3), NULL);
  } else if (strcmp(method, "GetCapabilities") == 0) {
    /* Announcing "actions" tells clients that a notification can be clicked. */
    const char* caps[] = {"actions", "body", NULL};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else {
    /* Only GetServerInformation is left here, since GIO itself rejects methods the introspection
       text does not declare. The strings are name, vendor, version and specification version. */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "quorvel tests", "1", "1.2"));
  }
}

static gboolean OnInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  /* End of input ends the main loop, so a test stops the recorder by closing its standard input. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit((GMainLoop*)data);
    return G_SOURCE_REMOVE;
  }
  guint32 id;
  /* Lines of another form are ignored without an answer. */
  if (sscanf(line, "click %u", &id) == 1) {
    g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "ActionInvoked", g_variant_new("(us)", id, "default"), NULL);
    /* The click also closes the bubble; reason 2 means dismissed by the user. */
    g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "NotificationClosed", g_variant_new("(uu)", id, 2), NULL);
    /* The signals are sent out before "clicked" is printed, so a test that reads that line knows
       they have left this process. */
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    printf("clicked %u\n", id);
    fflush(stdout);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
    return 2;
  }
  record_path = argv[1];
  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  /* The interface declares no properties, so there are no handlers for them. */
  static const GDBusInterfaceVTable vtable = {OnCall, NULL, NULL, {0}};
  /* The object is registered before the name is requested, so a client that finds the name owned
     also finds the object. */
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.Notifications", 4 /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, NULL, &error);
  /* Stays 0 when the call fails, so a failed call and a name owned by another service end the same
     way. The bus answers 1 when we became the owner. */
  guint32 result = 0;
  if (reply) g_variant_get(reply, "(u)", &result);
  if (result != 1) {
    fprintf(stderr, "could not own org.freedesktop.Notifications\n");
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GIOChannel* input = g_io_channel_unix_new(0);
  /* G_IO_HUP wakes OnInput when the other end closes, even with no line waiting. */
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, OnInput, loop);
  printf("ready\n");
  fflush(stdout);
  g_main_loop_run(loop);
  return 0;
}
