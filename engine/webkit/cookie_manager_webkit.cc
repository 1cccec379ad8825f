// The cookie store of the web context.
//
// WebKit's persistent store keeps only cookies with an expiry; the service's
// login is a session cookie. Those are kept next to it in a file of their
// own, rewritten on every change of the cookies (so a crash or a power cut
// loses at most the change in flight) and put back before the first page
// loads. They stay session cookies for the pages: no expiry is invented.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "cef/cef_cookie.h"
#include "engine/webkit/engine_context.h"

namespace {

constexpr char kHeader[] = "quorvel-session-cookies 1";

struct SessionCookies {
  WebKitCookieManager* manager = nullptr;
  std::string file;
  bool fetching = false;  // a read of all cookies is under way
  bool changed = false;   // and the cookies changed again since it began
};

SessionCookies& State() {
  static SessionCookies state;
  return state;
}

std::string Escaped(const char* text) {
  gchar* escaped = g_strescape(text ? text : "", nullptr);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

std::string Unescaped(const char* text) {
  gchar* plain = g_strcompress(text);
  std::string result = plain;
  g_free(plain);
  return result;
}

// One cookie a line: name, value, domain, path, secure, HttpOnly, SameSite.
std::string Serialise(GList* cookies) {
  std::string text = std::string(kHeader) + "\n";
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    if (soup_cookie_get_expires(cookie)) continue;  // WebKit's own store keeps those
    text += Escaped(soup_cookie_get_name(cookie)) + "\t" + Escaped(soup_cookie_get_value(cookie)) + "\t" +
            Escaped(soup_cookie_get_domain(cookie)) + "\t" + Escaped(soup_cookie_get_path(cookie)) + "\t" +
            (soup_cookie_get_secure(cookie) ? "1" : "0") + "\t" + (soup_cookie_get_http_only(cookie) ? "1" : "0") +
            "\t" + std::to_string(static_cast<int>(soup_cookie_get_same_site_policy(cookie))) + "\n";
  }
  return text;
}

std::vector<SoupCookie*> Parse(const std::string& text) {
  std::vector<SoupCookie*> cookies;
  gchar** lines = g_strsplit(text.c_str(), "\n", -1);
  if (lines[0] && std::string(lines[0]) == kHeader) {
    for (gchar** line = lines + 1; *line; ++line) {
      gchar** fields = g_strsplit(*line, "\t", -1);
      if (g_strv_length(fields) == 7) {
        std::string name = Unescaped(fields[0]), domain = Unescaped(fields[2]);
        if (!name.empty() && !domain.empty()) {
          SoupCookie* cookie = soup_cookie_new(name.c_str(), Unescaped(fields[1]).c_str(), domain.c_str(),
                                               Unescaped(fields[3]).c_str(), -1);
          soup_cookie_set_secure(cookie, g_str_equal(fields[4], "1"));
          soup_cookie_set_http_only(cookie, g_str_equal(fields[5], "1"));
          int same_site = atoi(fields[6]);
          if (same_site >= SOUP_SAME_SITE_POLICY_NONE && same_site <= SOUP_SAME_SITE_POLICY_STRICT)
            soup_cookie_set_same_site_policy(cookie, static_cast<SoupSameSitePolicy>(same_site));
          cookies.push_back(cookie);
        }
      }
      g_strfreev(fields);
    }
  }
  g_strfreev(lines);
  return cookies;
}

void Fetch();

void OnAllCookies(GObject* source, GAsyncResult* result, gpointer) {
  SessionCookies& state = State();
  state.fetching = false;
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error) {
    g_error_free(error);
  } else {
    // Written whole, then renamed over the old file and flushed: a crash
    // leaves the old list or the new one, never half of one. The user's alone.
    std::string text = Serialise(cookies);
    g_file_set_contents_full(state.file.c_str(), text.data(), static_cast<gssize>(text.size()),
                             static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                G_FILE_SET_CONTENTS_DURABLE),
                             0600, nullptr);
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  }
  if (state.changed) Fetch();
}

void Fetch() {
  SessionCookies& state = State();
  state.changed = false;
  state.fetching = true;
  webkit_cookie_manager_get_all_cookies(state.manager, nullptr, OnAllCookies, nullptr);
}

void OnCookiesChanged(WebKitCookieManager*, gpointer) {
  SessionCookies& state = State();
  if (state.fetching)
    state.changed = true;
  else
    Fetch();
}

// Puts the saved session cookies back and waits for the engine to have them,
// so that the first page's request carries them.
void Restore(WebKitCookieManager* manager, const std::string& file) {
  gchar* contents = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, nullptr, nullptr)) return;
  std::vector<SoupCookie*> cookies = Parse(contents);
  g_free(contents);
  if (cookies.empty()) return;
  // Outlives this call when the engine does not answer in time.
  struct Pending {
    size_t left;
    GMainLoop* loop;
    bool waiting = true;
  };
  auto* pending = new Pending{cookies.size(), g_main_loop_new(nullptr, FALSE)};
  for (SoupCookie* cookie : cookies) {
    webkit_cookie_manager_add_cookie(
        manager, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          auto* pending = static_cast<Pending*>(data);
          if (--pending->left > 0) return;
          if (pending->waiting) {
            g_main_loop_quit(pending->loop);
          } else {
            g_main_loop_unref(pending->loop);
            delete pending;
          }
        },
        pending);
    soup_cookie_free(cookie);
  }
  // A network process that never answers costs the cookies, not the start.
  guint limit = g_timeout_add_seconds(
      10,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      pending->loop);
  g_main_loop_run(pending->loop);
  pending->waiting = false;
  if (pending->left == 0) {
    g_source_remove(limit);
    g_main_loop_unref(pending->loop);
    delete pending;
  }
}

class WebKitCookieManagerImpl final : public CefCookieManager {
 public:
  bool SetStoragePath(const CefString& path, bool persist_session_cookies) override {
    WebKitWebContext* context = quorvel::webkit::Context();
    if (!context) return false;
    WebKitCookieManager* manager =
        webkit_web_context_get_cookie_manager(context);
    g_mkdir_with_parents(path.c_str(), 0700);
    std::string file = path + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(manager, file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    SessionCookies& state = State();
    if (persist_session_cookies && state.manager != manager) {
      state.manager = manager;
      state.file = path + "/session-cookies";
      Restore(manager, state.file);
      g_signal_connect(manager, "changed", G_CALLBACK(OnCookiesChanged), nullptr);
    }
    return true;
  }
  // WebKit keeps cookies for the web schemes only, which is what is asked.
  void SetSupportedSchemes(const std::vector<CefString>&) override {}
};

}  // namespace

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() { return new WebKitCookieManagerImpl(); }
