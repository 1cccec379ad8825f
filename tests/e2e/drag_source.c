// A window to drag from in end-to-end tests, as another program would:
//   quorvel_e2e_drag_source link ADDRESS   a browser's link (its link targets)
//   quorvel_e2e_drag_source file ADDRESS   a file manager's file (a URI list)
//   quorvel_e2e_drag_source text TEXT      plain text
// The window, titled "drag source", is all drag area. It prints "status 1"
// or "status 0" for each answer of the window under the pointer (whether it
// would take the drop there) and "end" when the drag is over, so a test knows
// when the target has decided and when the drop is done.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char* g_kind;
static const char* g_data;

static void OnDragDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection, guint info,
                          guint time, gpointer user_data) {
  (void)widget, (void)context, (void)time, (void)user_data;
  GdkAtom target = gtk_selection_data_get_target(selection);
  gchar* name = gdk_atom_name(target);
  if (info == 1) {  // text/uri-list
    gchar* uris[] = {(gchar*)g_data, NULL};
    gtk_selection_data_set_uris(selection, uris);
  } else if (strcmp(name, "_NETSCAPE_URL") == 0) {
    gtk_selection_data_set(selection, target, 8, (const guchar*)g_data, (gint)strlen(g_data));
  } else {
    gtk_selection_data_set_text(selection, g_data, -1);
  }
  g_free(name);
}

// Each answer of a drop target comes as an XdndStatus message; bit 0 of its
// flags says whether the target takes the drop. GDK consumes the message
// before any filter or handler of the program sees it, so it is read here,
// where GDK takes each event from Xlib (this definition stands in for
// Xlib's for the whole program).
int XNextEvent(Display* display, XEvent* event) {
  static int (*real)(Display*, XEvent*);
  if (!real) real = (int (*)(Display*, XEvent*))dlsym(RTLD_NEXT, "XNextEvent");
  int result = real(display, event);
  if (event->type == ClientMessage &&
      event->xclient.message_type == gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "XdndStatus")) {
    printf("status %d\n", (int)(event->xclient.data.l[1] & 1));
    fflush(stdout);
  }
  return result;
}

static void OnDragEnd(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  printf("end\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) return 2;
  g_kind = argv[1];
  g_data = argv[2];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetList* targets = gtk_target_list_new(NULL, 0);
  if (strcmp(g_kind, "link") == 0) {
    gtk_target_list_add(targets, gdk_atom_intern_static_string("_NETSCAPE_URL"), 0, 2);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 1);
    gtk_target_list_add_text_targets(targets, 3);
  } else if (strcmp(g_kind, "file") == 0) {
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 1);
  } else {
    gtk_target_list_add_text_targets(targets, 3);
  }
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
  gtk_drag_source_set_target_list(area, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(OnDragDataGet), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(OnDragEnd), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
