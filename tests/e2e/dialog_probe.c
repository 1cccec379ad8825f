// Preloaded into the client by end-to-end tests: GTK draws a message box's
// text without exposing it to X, so each box's title and text are appended to
// the file named by QUORVEL_E2E_DIALOG_LOG as it is shown, as
// title 0x1F text 0x1E, or title 0x1F text 0x1F check-box label 0x1E for a
// box with a check box under its text. Modal boxes are shown with
// gtk_dialog_run, the others with gtk_widget_show_all. Likewise every value a progress bar is set to goes to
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
typedef void* (*GetWidgetFn)(void*);
typedef const char* (*GetLabelFn)(void*);

typedef struct List {
  void* data;
  struct List* next;
  struct List* prev;
} List;

// The label of the first check box in the box's message area, or NULL.
static const char* CheckLabel(void* dialog, IsAFn is_a) {
  GetWidgetFn message_area = (GetWidgetFn)dlsym(RTLD_DEFAULT, "gtk_message_dialog_get_message_area");
  GetWidgetFn children = (GetWidgetFn)dlsym(RTLD_DEFAULT, "gtk_container_get_children");
  GetTypeFn check_type = (GetTypeFn)dlsym(RTLD_DEFAULT, "gtk_check_button_get_type");
  GetLabelFn get_label = (GetLabelFn)dlsym(RTLD_DEFAULT, "gtk_button_get_label");
  FreeFn list_free = (FreeFn)dlsym(RTLD_DEFAULT, "g_list_free");
  if (!message_area || !children || !check_type || !get_label || !list_free) return NULL;
  List* all = (List*)children(message_area(dialog));
  const char* label = NULL;
  for (List* l = all; l && !label; l = l->next)
    if (is_a(l->data, check_type())) label = get_label(l->data);
  list_free(all);
  return label;
}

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
  const char* check = CheckLabel(dialog, is_a);
  FILE* f = fopen(path, "a");
  if (f) {
    fprintf(f, "%s\x1f%s%s%s\x1e", title ? title : "", text ? text : "", check ? "\x1f" : "", check ? check : "");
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

typedef void (*ShowAllFn)(void*);

void gtk_widget_show_all(void* widget) {
  static ShowAllFn real;
  if (!real) real = (ShowAllFn)dlsym(RTLD_NEXT, "gtk_widget_show_all");
  Record(widget);
  real(widget);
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
