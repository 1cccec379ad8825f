// Downloads on the real engine: what becomes a download, in the main browser
// and in popups, and what the client's handler makes of it.
#include <arpa/inet.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "browser/client_browser_handler.h"
#include "cef/cef_command_line.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "resources/resource.h"
#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Evaluate;
using engine_test::SpinUntil;

// Answers GET requests on loopback from a thread: each path a fixed response.
class LoopbackServer {
 public:
  struct Response {
    std::string content_type, extra_headers, body;
  };
  explicit LoopbackServer(std::map<std::string, Response> routes) : routes_(std::move(routes)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Serve() {
    for (;;) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // A connection opened ahead of time and never used must not hold the
      // server (and its join) forever.
      timeval timeout{2, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      if (request.rfind("GET ", 0) != 0) {  // closed unused, or timed out
        close(client);
        continue;
      }
      std::string path = request.substr(4, request.find(' ', 4) - 4);
      path = path.substr(0, path.find('?'));
      auto it = routes_.find(path);
      std::string answer;
      if (it == routes_.end()) {
        answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        const Response& r = it->second;
        answer = "HTTP/1.1 200 OK\r\nContent-Type: " + r.content_type + "\r\n" + r.extra_headers +
                 "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
      }
      for (size_t sent = 0; sent < answer.size();) {
        ssize_t n = write(client, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(client);
    }
  }
  std::map<std::string, Response> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

std::vector<WPARAM>* g_commands = nullptr;

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && g_commands) g_commands->push_back(LOWORD(wparam));
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

std::string ReadFile(const std::string& path) {
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return "<missing>";
  std::string text(data, length);
  g_free(data);
  return text;
}

GtkFileChooser* OpenChooser() {
  GtkFileChooser* found = nullptr;
  SpinUntil([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

class EngineDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_test::StartEngineOnce(); }

  void SetUp() override {
    char* dir = g_dir_make_tmp("quorvel-engine-downloads-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    // The user's folders, as GLib reads them (CTest gives this test its own
    // XDG_CONFIG_HOME).
    const std::string config = g_get_user_config_dir();
    ASSERT_EQ(g_mkdir_with_parents(config.c_str(), 0700), 0);
    const std::string dirs =
        "XDG_DOCUMENTS_DIR=\"" + root_ + "/Documents\"\nXDG_DESKTOP_DIR=\"" + root_ + "/Desktop\"\n";
    user_dirs_ = config + "/user-dirs.dirs";
    ASSERT_TRUE(g_file_set_contents(user_dirs_.c_str(), dirs.c_str(), -1, nullptr));
    g_reload_user_special_dirs_cache();
    ASSERT_EQ(g_mkdir_with_parents((root_ + "/Desktop").c_str(), 0700), 0);

    const char* argv[] = {"quorvel-engine-tests", "--url=about:blank"};
    CefCommandLine::InitGlobalFromArgv(2, argv);
    g_commands = &commands_;
    hwnd_ = platform::CreateTopLevelWindow({"QVTEST", TestWindowProc, {}}, "download test", {0, 0, 800, 600});
    ASSERT_NE(hwnd_, nullptr);
    platform::ShowWindow(hwnd_, SW_SHOW);
    handler_ = new ClientBrowserHandler({}, [] {});
    handler_->SetMainHwnd(hwnd_);
    CefWindowInfo info;
    info.SetAsChild(hwnd_, {0, 0, 800, 600});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler_.get(), handler_->GetStartupUrl(), {}));
    ASSERT_TRUE(SpinUntil([&] { return handler_->GetBrowser() != nullptr; }));
    view_ = quorvel::webkit::ViewOf(handler_->GetBrowser());
    ASSERT_NE(view_, nullptr);
  }

  void TearDown() override {
    for (const CefRefPtr<CefBrowser>& popup : handler_->PopupBrowsers()) popup->GetHost()->CloseBrowser(true);
    SpinUntil([&] { return handler_->PopupBrowsers().empty(); }, 5000);
    if (hwnd_) platform::DestroyWindow(hwnd_);
    SpinUntil([&] { return !handler_ || !handler_->GetBrowser(); }, 5000);
    g_commands = nullptr;
    g_remove(user_dirs_.c_str());
    g_reload_user_special_dirs_cache();
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  void LoadPage(const std::string& url) {
    webkit_web_view_load_uri(view_, url.c_str());
    ASSERT_TRUE(SpinUntil([&] {
      return Evaluate(view_, "location.href + ' ' + document.readyState") == url + " complete";
    }));
  }
  int Count(int command) { return static_cast<int>(std::count(commands_.begin(), commands_.end(), WPARAM(command))); }
  std::string PackageFolder() { return root_ + "/Documents/Downloads"; }

  std::string root_, user_dirs_;
  HWND hwnd_ = nullptr;
  CefRefPtr<ClientBrowserHandler> handler_;
  WebKitWebView* view_ = nullptr;
  std::vector<WPARAM> commands_;
};

const std::string kPackage(300 * 1024, 'M');

TEST_F(EngineDownloadTest, AttachmentsAndUnshowableTypesBecomeDownloadsInMainBrowserAndPopups) {
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      // Showable, but the server asks for it to be saved.
      {"/attachment", {"text/plain", "Content-Disposition: attachment; filename=\"setup.exe\"\r\n", kPackage}},
      // Not asked to be saved, but nothing the engine can show.
      {"/update.exe", {"application/x-msdownload", "", kPackage}},
  });
  struct Case {
    bool popup;
    std::string path, expected_name;
  } cases[] = {
      {false, "/attachment", "setup.exe"},
      {false, "/update.exe", "update.exe"},
      {true, "/attachment", "setup (1).exe"},
      {true, "/update.exe", "update (1).exe"},
  };
  LoadPage(server.Url("/page"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.popup ? " in a popup" : ""));
    const int installs = Count(ID_UPGRADE_INSTALL);
    const std::string script = c.popup ? "window.open('" + c.path + "'); 1" : "location.href = '" + c.path + "'; 1";
    Evaluate(view_, script);
    ASSERT_TRUE(SpinUntil([&] { return Count(ID_UPGRADE_INSTALL) > installs; }));
    const std::string path = PackageFolder() + "/" + c.expected_name;
    EXPECT_EQ(handler_->GetLastDownloadPath(), path);
    EXPECT_EQ(ReadFile(path), kPackage);
    EXPECT_GT(Count(ID_UPGRADE_PROGRESS), 0);
    EXPECT_EQ(Count(ID_DOWNLOAD_DONE), 0);
    EXPECT_EQ(handler_->PopupBrowsers().size(), c.popup ? 1u : 0u);
    for (const CefRefPtr<CefBrowser>& popup : handler_->PopupBrowsers()) popup->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(SpinUntil([&] { return handler_->PopupBrowsers().empty(); }));
  }
  // The page stayed where it was: a download is no navigation.
  EXPECT_EQ(Evaluate(view_, "document.body.textContent"), "page");
}

TEST_F(EngineDownloadTest, SpreadsheetGoesWhereTheUserSaysAndNowhereWhenDismissed) {
  const std::string sheet = "a\tb\n1\t2\n";
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      {"/report.xls", {"application/vnd.ms-excel", "", sheet}},
  });
  LoadPage(server.Url("/page"));
  Evaluate(view_, "location.href = '/report.xls'; 1");
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  g_autofree char* proposed = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(proposed, "report.xls");
  const std::string chosen = root_ + "/chosen.xls";
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, root_.c_str()));
  gtk_file_chooser_set_current_name(chooser, "chosen.xls");
  SpinUntil([&] {
    g_autofree char* current = gtk_file_chooser_get_current_folder(chooser);
    return current && root_ == current;
  });
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(SpinUntil([&] { return Count(ID_DOWNLOAD_DONE) == 1; }));
  EXPECT_EQ(ReadFile(chosen), sheet);
  EXPECT_EQ(Count(ID_UPGRADE_PROGRESS) + Count(ID_UPGRADE_INSTALL), 0);

  Evaluate(view_, "location.href = '/report.xls'; 1");
  chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  // The cancelled download lets go of its browser: the leak check sees it.
  SpinUntil([] { return false; }, 1000);
  EXPECT_EQ(Count(ID_DOWNLOAD_DONE), 1);
  EXPECT_FALSE(g_file_test((root_ + "/Desktop/report.xls").c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
