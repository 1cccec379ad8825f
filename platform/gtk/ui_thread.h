// The one way onto the UI thread: the thread that runs the default main
// context's loop, the process's main thread (in the client in both loop
// modes, and in a web process). Whatever runs on it later, from another
// thread or from inside a signal that must return first, is posted here.
#pragma once

#include <gdk/gdk.h>

#include <functional>

namespace platform::gtk {

// Priorities in GLib's terms (lower runs first); most tasks take the
// default, two kinds of work need their place around GTK's frame.
// Ordered with input and the engine's own events; among themselves, tasks
// run in the order they were posted.
inline constexpr int kDefaultPriority = G_PRIORITY_DEFAULT;
// Before GTK's next layout and drawing (GDK_PRIORITY_REDRAW): a resize
// queued here takes effect in the next frame, where one queued during an
// allocation would be lost.
inline constexpr int kBeforeLayoutPriority = G_PRIORITY_HIGH_IDLE;
// After GTK's drawing of a frame: what was drawn can be read back whole.
inline constexpr int kAfterDrawingPriority = GDK_PRIORITY_REDRAW + 10;

// Runs task on the UI thread at a later turn of its loop, no sooner than
// delay_ms from now. Callable from any thread. Returns the GLib source id,
// with which the UI thread may cancel the task before it runs
// (g_source_remove); the task is destroyed on the thread that runs or
// cancels it.
guint PostUiTask(std::function<void()> task, int priority = kDefaultPriority, unsigned delay_ms = 0);

}  // namespace platform::gtk
