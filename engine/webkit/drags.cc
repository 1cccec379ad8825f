// Drags onto a browser's view. The client's drag handler sees each drag as
// it first moves over the view; a refused drag never reaches the page (and
// WebKit refuses to drop what it never saw). The others go to WebKit as
// usual, with one change: a drop never navigates the view. Dropping a file
// (or an address not recognised as a link) on a page that does not take it
// would otherwise replace the service's page and lose the user's work; a page
// element that takes files still gets them.
//
// WebKit connects its own drag-motion handler when the view is made, and it
// stops the signal; so that the client decides first, that handler is kept
// blocked and run by emitting the signal again once the drag is allowed.
#include "engine/webkit/drags.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {

bool IsLinkDrag(const std::vector<std::string>& targets) {
  for (const std::string& target : targets)
    if (target == "_NETSCAPE_URL" || target == "text/x-moz-url") return true;
  return false;
}

namespace {

class DragData final : public CefDragData {
 public:
  explicit DragData(bool link) : link_(link) {}
  bool IsLink() override { return link_; }

 private:
  bool link_;
};

struct DropSite {
  ~DropSite() {
    if (context) g_object_unref(context);
  }
  gulong engine_motion = 0;  // WebKit's drag-motion handler, kept blocked
  gulong own_motion = 0;
  GdkDragContext* context = nullptr;  // the latest drag, held so its address is not reused
  bool refused = false;
  std::set<std::string> dropped_uris;  // what it carries; the view does not go there
};

DropSite* SiteOf(GtkWidget* view) { return static_cast<DropSite*>(g_object_get_data(G_OBJECT(view), "qv-drop-site")); }

std::vector<std::string> TargetNames(GdkDragContext* context) {
  std::vector<std::string> names;
  for (GList* it = gdk_drag_context_list_targets(context); it; it = it->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(it->data));
    names.emplace_back(name ? name : "");
    g_free(name);
  }
  return names;
}

gboolean OnDragMotion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, WebKitBrowser* browser) {
  DropSite* site = SiteOf(view);
  if (context != site->context) {
    g_object_ref(context);
    if (site->context) g_object_unref(site->context);
    site->context = context;
    site->dropped_uris.clear();
    CefRefPtr<CefDragHandler> handler = browser->client()->GetDragHandler();
    site->refused = handler && handler->OnDragEnter(browser, new DragData(IsLinkDrag(TargetNames(context))));
  }
  if (site->refused) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  if (!site->engine_motion) return FALSE;
  g_signal_handler_unblock(view, site->engine_motion);
  g_signal_handler_block(view, site->own_motion);
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "drag-motion", context, x, y, time, &handled);
  g_signal_handler_block(view, site->engine_motion);
  g_signal_handler_unblock(view, site->own_motion);
  return handled;
}

// Runs after WebKit's own handler, which asked for the data.
void OnDragData(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                WebKitBrowser*) {
  DropSite* site = SiteOf(view);
  if (context != site->context || site->refused) return;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) site->dropped_uris.insert(*uri);
    g_strfreev(uris);
  }
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        WebKitBrowser*) {
  DropSite* site = SiteOf(GTK_WIDGET(view));
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || site->dropped_uris.empty()) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !site->dropped_uris.count(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void ConnectDrags(WebKitBrowser* browser) {
  GtkWidget* view = GTK_WIDGET(browser->view());
  auto* site = new DropSite;
  g_object_set_data_full(G_OBJECT(view), "qv-drop-site", site, [](gpointer p) { delete static_cast<DropSite*>(p); });
  site->engine_motion = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, g_signal_lookup("drag-motion", GTK_TYPE_WIDGET),
                                              0, nullptr, nullptr, nullptr);
  if (site->engine_motion) g_signal_handler_block(view, site->engine_motion);
  site->own_motion = g_signal_connect(view, "drag-motion", G_CALLBACK(OnDragMotion), browser);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(OnDragData), browser);
  g_signal_connect(browser->view(), "decide-policy", G_CALLBACK(OnDecidePolicy), browser);
}

}  // namespace quorvel::webkit
