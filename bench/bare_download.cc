// The smallest GTK + WebKitGTK program that downloads a file: one view
// downloads URL straight to PATH and the program ends when WebKit says the
// download has finished (status 0) or failed (status 1). The download
// benchmark's reference for what the engine itself costs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

const char* g_destination = nullptr;
int g_status = 1;

gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, g_destination);
  return TRUE;
}

void OnFailed(WebKitDownload*, GError* error, gpointer) {
  std::fprintf(stderr, "bare-download: %s\n", error->message);
  g_status = 2;
}

void OnFinished(WebKitDownload*, gpointer) {
  if (g_status == 1) g_status = 0;
  gtk_main_quit();
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL PATH\n", argv[0]);
    return 2;
  }
  g_destination = argv[2];
  gtk_init(nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)), "download-started",
                   G_CALLBACK(OnDownloadStarted), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_download_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return g_status;
}
