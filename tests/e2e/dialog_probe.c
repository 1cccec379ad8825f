// Preloaded into the client by end-to-end tests: GTK draws a message box's
// text without exposing it to X, so each box's title and text are appended to
// the file named by QUORVEL_E2E_DIALOG_LOG as it is shown, as
// title 0x1F text 0x1E. Likewise every value a progress bar is set to goes to
// QUORVEL_E2E_PROGRESS_LOG as "<window role> <fraction>" lines. GTK is looked
// up at run time, not linked, so helper processes that inherit the preload do
// not load it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*DialogRunFn)(void*);
typedef const char* (*GetTitleFn)(void*);
typedef void (*ObjectGetFn)(void*, const char*, ...);
typedef void (*FreeFn)(void*);
typedef unsigned long (*GetTypeFn)(void);
typedef int (*IsAFn)(void*, unsigned long);

static void Record(void* dialog) {
  const char* path = getenv("QUORVEL_E2E_DIALOG_LOG");
  if (!path) return;
  GetTypeFn message_dialog_type = (GetTypeFn)dlsym(RTLD_DEFAULT, "gtk_message_dialog_get_type");
  IsAFn is_a = (IsAFn)dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a");
  GetTitleFn get_title = (GetTitleFn)dlsym(RTLD_DEFAULT, "gtk_window_get_title");
  ObjectGetFn object_get = (ObjectGetFn)dlsym(RTLD_DEFAULT, "g_object_get");
  FreeFn g_free_fn = (FreeFn)dlsym(RTLD_DEFAULT, "g_free");
  if (!message_dialog_type || !is_a || !get_title || !object_get || !g_free_fn) return;
  if (!is_a(dialog, message_dialog_type())) return;
  char* text = NULL;
  object_get(dialog, "text", &text, (void*)NULL);
  const char* title = get_title(dialog);
  FILE* f = fopen(path, "a");
  if (f) {
    fprintf(f, "%s\x1f%s\x1e", title ? title : "", text ? text : "");
    fclose(f);
  }
  g_free_fn(text);
}

int gtk_dialog_run(void* dialog) {
  static DialogRunFn real;
  if (!real) real = (DialogRunFn)dlsym(RTLD_NEXT, "gtk_dialog_run");
  Record(dialog);
  return real(dialog);
}

typedef void (*SetFractionFn)(void*, double);
typedef void* (*GetToplevelFn)(void*);
typedef const char* (*GetRoleFn)(void*);

void gtk_progress_bar_set_fraction(void* bar, double fraction) {
  static SetFractionFn real;
  if (!real) real = (SetFractionFn)dlsym(RTLD_NEXT, "gtk_progress_bar_set_fraction");
  const char* path = getenv("QUORVEL_E2E_PROGRESS_LOG");
  GetToplevelFn get_toplevel = (GetToplevelFn)dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel");
  GetRoleFn get_role = (GetRoleFn)dlsym(RTLD_DEFAULT, "gtk_window_get_role");
  GetTypeFn window_type = (GetTypeFn)dlsym(RTLD_DEFAULT, "gtk_window_get_type");
  IsAFn is_a = (IsAFn)dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a");
  if (path && get_toplevel && get_role && window_type && is_a) {
    void* top = get_toplevel(bar);
    const char* role = is_a(top, window_type()) ? get_role(top) : NULL;
    FILE* f = fopen(path, "a");
    if (f) {
      fprintf(f, "%s %.3f\n", role ? role : "-", fraction);
      fclose(f);
    }
  }
  real(bar, fraction);
}
