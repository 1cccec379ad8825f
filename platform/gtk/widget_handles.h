// Window handles on GTK, for the window backend and the engine's views
// alike: ids handed out by one registry, never widget pointers. An id is never reused, so a handle kept past its widget's end
// (a message still in the queue, a stale copy) finds nothing instead of
// freed memory or a new widget at the same address. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "platform/win_types.h"

namespace platform::gtk {

// The widget's handle, registered on first use; null for null. The handle
// stops resolving when the widget is destroyed.
HWND HandleOf(GtkWidget* widget);
// The live widget behind a handle, or null when there is none (any more).
GtkWidget* WidgetOf(HWND hwnd);

}  // namespace platform::gtk
