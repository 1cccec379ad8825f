// The engine's own developer tools (WebKit's inspector) for a browser. They
// always open in a top-level window of the program's own, never docked in
// the page, and that window is a popup browser of the client that asked for
// them: it hears OnAfterCreated once the window exists and OnBeforeClose
// when it has closed. The tools close with the page they inspect.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"
#include "platform/gtk/widget_handles.h"

namespace quorvel::webkit {
namespace {

class DevToolsBrowser;

// One per inspected view, owned by the view's inspector.
struct InspectorSlot {
  ~InspectorSlot();
  WebKitWebView* inspected = nullptr;       // not held: through its inspector, it owns the slot
  CefRefPtr<CefClient> inspected_client;    // hears of tools opened some other way
  CefRefPtr<CefClient> requested_client;    // from the latest ShowDevTools
  CefRefPtr<DevToolsBrowser> tools;         // while the tools' window exists
};

class DevToolsFrame final : public CefFrame {
 public:
  explicit DevToolsFrame(CefBrowser* browser) : browser_(browser) { CountBrowserObject(1); }
  ~DevToolsFrame() override { CountBrowserObject(-1); }
  bool IsMain() override { return true; }
  int64_t GetIdentifier() override { return 1; }
  // The tools show no address of their own.
  CefString GetURL() override { return {}; }
  void LoadURL(const CefString&) override {}
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void Detach() { browser_ = nullptr; }

 private:
  CefBrowser* browser_;
};

class DevToolsHost final : public CefBrowserHost {
 public:
  DevToolsHost(CefBrowser* browser, WebKitWebInspector* inspector, GtkWidget* window)
      : browser_(browser), inspector_(inspector), window_(window) {
    CountBrowserObject(1);
  }
  ~DevToolsHost() override { CountBrowserObject(-1); }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void CloseBrowser(bool) override {
    if (inspector_) webkit_web_inspector_close(inspector_);
  }
  void ParentWindowWillClose() override {}
  CefWindowHandle GetWindowHandle() override { return window_ ? platform::gtk::HandleOf(window_) : nullptr; }
  void SetMouseCursorChangeDisabled(bool) override {}
  bool IsWindowRenderingDisabled() override { return false; }
  void ShowDevTools(CefRefPtr<CefClient>) override {}  // no tools of the tools
  // The tools' own window runs no dialogs for the client: answered as cancelled.
  void RunFileDialog(FileDialogMode, const CefString&, const CefString&, const std::vector<CefString>&,
                     CefRefPtr<CefRunFileDialogCallback> callback) override {
    if (callback) callback->OnFileDialogDismissed(this, {});
  }
  void Detach() {
    browser_ = nullptr;
    inspector_ = nullptr;
    window_ = nullptr;
  }

 private:
  CefBrowser* browser_;
  WebKitWebInspector* inspector_;
  GtkWidget* window_;
};

class DevToolsBrowser final : public CefBrowser {
 public:
  DevToolsBrowser(WebKitWebInspector* inspector, GtkWidget* window, CefRefPtr<CefClient> client)
      : window_(window), client_(std::move(client)), host_(new DevToolsHost(this, inspector, window)),
        frame_(new DevToolsFrame(this)) {
    CountBrowserObject(1);
    // Below every page's identifier (WebKit's page ids count up from 1).
    static int last_id = 0;
    id_ = --last_id;
  }
  ~DevToolsBrowser() override { CountBrowserObject(-1); }

  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }
  void Reload() override {}

  GtkWidget* window() const { return window_; }
  CefRefPtr<CefClient> client() const { return client_; }

  void Announce() {
    if (CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler()) life->OnAfterCreated(this);
  }

  // Once: the client hears OnBeforeClose and the window goes.
  void Closed() {
    GtkWidget* window = std::exchange(window_, nullptr);
    if (!window) return;
    CefRefPtr<CefBrowser> self = this;
    g_signal_handlers_disconnect_by_data(window, this);
    if (CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler()) life->OnBeforeClose(this);
    host_->Detach();
    frame_->Detach();
    gtk_widget_destroy(window);
  }

 private:
  GtkWidget* window_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<DevToolsHost> host_;
  CefRefPtr<DevToolsFrame> frame_;
  int id_ = 0;
};

InspectorSlot::~InspectorSlot() {
  if (CefRefPtr<DevToolsBrowser> tools = std::exchange(this->tools, nullptr)) tools->Closed();
}

void ToolsClosed(InspectorSlot* slot) {
  if (CefRefPtr<DevToolsBrowser> tools = std::exchange(slot->tools, nullptr)) tools->Closed();
}

// The tools take no context menu either: right button and menu key stop at
// their view.
gboolean SwallowRightButton(GtkWidget*, GdkEventButton* event, gpointer) { return event->button == 3; }
gboolean SwallowMenuKey(GtkWidget*, gpointer) { return TRUE; }

// The tools' window names the page they inspect.
void SetToolsTitle(WebKitWebView* inspected, GtkWidget* window) {
  const char* uri = webkit_web_view_get_uri(inspected);
  std::string title = "开发者工具";
  if (uri && *uri) title += std::string(" - ") + uri;
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

// The tools' window: made when WebKit first wants to show them, docked or not.
gboolean ShowToolsWindow(WebKitWebInspector* inspector, InspectorSlot* slot) {
  if (slot->tools) {
    gtk_window_present(GTK_WINDOW(slot->tools->window()));
    return TRUE;
  }
  GtkWidget* tools_view = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
  CefRefPtr<CefClient> client = slot->requested_client ? slot->requested_client : slot->inspected_client;
  slot->requested_client = nullptr;
  if (!tools_view || !client) return FALSE;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  SetToolsTitle(slot->inspected, window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 640);
  g_object_ref(tools_view);
  if (GtkWidget* parent = gtk_widget_get_parent(tools_view)) gtk_container_remove(GTK_CONTAINER(parent), tools_view);
  gtk_container_add(GTK_CONTAINER(window), tools_view);
  g_object_unref(tools_view);
  g_signal_connect(tools_view, "button-press-event", G_CALLBACK(SwallowRightButton), nullptr);
  g_signal_connect(tools_view, "popup-menu", G_CALLBACK(SwallowMenuKey), nullptr);

  slot->tools = new DevToolsBrowser(inspector, window, client);
  DevToolsBrowser* tools = slot->tools.get();
  // Closing the window closes the tools; WebKit then reports them closed.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, DevToolsBrowser* b) -> gboolean {
                     b->GetHost()->CloseBrowser(false);
                     return TRUE;
                   }),
                   tools);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, InspectorSlot* s) { ToolsClosed(s); }), slot);
  g_signal_connect_object(slot->inspected, "notify::uri",
                          G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, GtkWidget* w) { SetToolsTitle(v, w); }),
                          window, G_CONNECT_DEFAULT);
  gtk_widget_show_all(window);
  // At once, not from the loop: the client must hear of the tools before
  // anything can close them.
  tools->Announce();
  return TRUE;
}

InspectorSlot* SlotOf(WebKitWebInspector* inspector) {
  return static_cast<InspectorSlot*>(g_object_get_data(G_OBJECT(inspector), "qv-inspector-slot"));
}

}  // namespace

void ConnectInspector(WebKitBrowser* browser) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(browser->view());
  if (!inspector || SlotOf(inspector)) return;
  auto* slot = new InspectorSlot;
  slot->inspected = browser->view();
  slot->inspected_client = browser->client();
  g_object_set_data_full(G_OBJECT(inspector), "qv-inspector-slot", slot,
                         [](gpointer p) { delete static_cast<InspectorSlot*>(p); });
  g_signal_connect(inspector, "open-window", G_CALLBACK(ShowToolsWindow), slot);
  g_signal_connect(inspector, "attach", G_CALLBACK(ShowToolsWindow), slot);
  // Already in their own window.
  g_signal_connect(inspector, "detach", G_CALLBACK(+[](WebKitWebInspector*, InspectorSlot*) -> gboolean {
                     return TRUE;
                   }),
                   slot);
  g_signal_connect(inspector, "bring-to-front", G_CALLBACK(+[](WebKitWebInspector*, InspectorSlot* s) -> gboolean {
                     if (!s->tools) return FALSE;
                     gtk_window_present(GTK_WINDOW(s->tools->window()));
                     return TRUE;
                   }),
                   slot);
  g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, InspectorSlot* s) { ToolsClosed(s); }),
                   slot);
}

void WebKitHost::ShowDevTools(CefRefPtr<CefClient> client) {
  if (!browser_ || browser_->closed()) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(browser_->view());
  InspectorSlot* slot = inspector ? SlotOf(inspector) : nullptr;
  if (!slot) return;
  if (!slot->tools) slot->requested_client = client;
  webkit_web_inspector_show(inspector);
}

}  // namespace quorvel::webkit
