// Downloads on the real engine: what becomes a download, in the main browser
// and in popups, the life of each (asked where it goes, progress, then
// complete or cancelled, each once), and what the client's handler makes of
// it.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "browser/download_handler.h"
#include "resources/resource.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::Evaluate;
using engine_test::EventList;
using engine_test::LoopbackServer;
using engine_test::WaitUntil;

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
  WaitUntil([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

const std::string kPackage(300 * 1024, 'M');

class DownloadTest : public BrowserTest {
 protected:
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
    // The loopback servers' pages are the service's.
    Options options;
    options.switches = {"--url=http://127.0.0.1:9/client"};
    ASSERT_NO_FATAL_FAILURE(Open(options));
  }

  void TearDown() override {
    Close();
    g_remove(user_dirs_.c_str());
    g_reload_user_special_dirs_cache();
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  void LoadPage(const std::string& url) {
    webkit_web_view_load_uri(view, url.c_str());
    ASSERT_TRUE(WaitUntil([&] {
      return Evaluate(view, "location.href + ' ' + document.readyState") == url + " complete";
    }));
  }
  // The downloads' events, after a page load that comes after them: one
  // more report of a download that has ended would be among them.
  EventList DownloadEvents(const std::string& marker_page) {
    LoadPage(marker_page);
    return client->Events({"before-download", "download"});
  }
  std::string PackageFolder() { return root_ + "/Documents/Downloads"; }

  std::string root_, user_dirs_;
};

TEST_F(DownloadTest, AttachmentsAndUnshowableTypesBecomeDownloadsInMainBrowserAndPopups) {
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      // Showable, but the server asks for it to be saved.
      {"/attachment", {"text/plain", "Content-Disposition: attachment; filename=\"setup.exe\"\r\n", kPackage}},
      // Not asked to be saved, but nothing the engine can show.
      {"/update.exe", {"application/x-msdownload", "", kPackage}},
  });
  struct Case {
    bool popup;
    std::string path, suggested_name, saved_name;
  } cases[] = {
      {false, "/attachment", "setup.exe", "setup.exe"},
      {false, "/update.exe", "update.exe", "update.exe"},
      {true, "/attachment", "setup.exe", "setup (1).exe"},
      {true, "/update.exe", "update.exe", "update (1).exe"},
  };
  LoadPage(server.Url("/page"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.popup ? " in a popup" : ""));
    client->ClearEvents();
    const int installs = Commands(ID_UPGRADE_INSTALL);
    const std::string script = c.popup ? "window.open('" + c.path + "'); 1" : "location.href = '" + c.path + "'; 1";
    Evaluate(view, script);
    ASSERT_TRUE(WaitUntil([&] { return Commands(ID_UPGRADE_INSTALL) > installs; }));
    const std::string path = PackageFolder() + "/" + c.saved_name;
    EXPECT_EQ(client->TakeCompletedPackage(), path);
    client->EndPackageCheck(false);  // as a refused package's check ends
    EXPECT_EQ(ReadFile(path), kPackage);
    EXPECT_GT(Commands(ID_UPGRADE_PROGRESS), 0);
    EXPECT_EQ(Commands(ID_DOWNLOAD_DONE), 0);
    EXPECT_EQ(client->PopupBrowsers().size(), c.popup ? 1u : 0u);
    const std::string tag = c.popup ? "popup: " : "";
    EXPECT_EQ(DownloadEvents(server.Url("/page")),
              (EventList{tag + "before-download " + c.suggested_name, tag + "download in-progress",
                         tag + "download complete"}));
    for (const CefRefPtr<CefBrowser>& popup : client->PopupBrowsers()) popup->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(WaitUntil([&] { return client->PopupBrowsers().empty(); }));
  }
  // The page stayed where it was: a download is no navigation.
  EXPECT_EQ(Evaluate(view, "document.body.textContent"), "page");
}

TEST_F(DownloadTest, SpreadsheetGoesWhereTheUserSaysAndNowhereWhenDismissed) {
  const std::string sheet = "a\tb\n1\t2\n";
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      {"/report.xls", {"application/vnd.ms-excel", "", sheet}},
  });
  LoadPage(server.Url("/page"));
  client->ClearEvents();
  Evaluate(view, "location.href = '/report.xls'; 1");
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  g_autofree char* proposed = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(proposed, "report.xls");
  const std::string chosen = root_ + "/chosen.xls";
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, root_.c_str()));
  gtk_file_chooser_set_current_name(chooser, "chosen.xls");
  WaitUntil([&] {
    g_autofree char* current = gtk_file_chooser_get_current_folder(chooser);
    return current && root_ == current;
  });
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(WaitUntil([&] { return Commands(ID_DOWNLOAD_DONE) == 1; }));
  EXPECT_EQ(ReadFile(chosen), sheet);
  EXPECT_EQ(Commands(ID_UPGRADE_PROGRESS) + Commands(ID_UPGRADE_INSTALL), 0);
  EXPECT_EQ(DownloadEvents(server.Url("/page")),
            (EventList{"before-download report.xls", "download in-progress", "download complete"}));

  client->ClearEvents();
  Evaluate(view, "location.href = '/report.xls'; 1");
  chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  // The cancelled download lets go of its browser: the leak check sees it.
  ASSERT_TRUE(client->WaitForEvent("download cancelled"));
  EXPECT_EQ(DownloadEvents(server.Url("/page")), (EventList{"before-download report.xls", "download cancelled"}));
  EXPECT_EQ(Commands(ID_DOWNLOAD_DONE), 1);
  EXPECT_FALSE(g_file_test((root_ + "/Desktop/report.xls").c_str(), G_FILE_TEST_EXISTS));
}

// The user cancels the upgrade while the package is still coming: the
// download ends cancelled, once, and leaves no file behind.
TEST_F(DownloadTest, UpgradeCancelledWhileItDownloadsEndsOnceAndLeavesNothing) {
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      {"/slow.exe", {"application/x-msdownload", "", kPackage, 200, true}},
  });
  LoadPage(server.Url("/page"));
  client->ClearEvents();
  Evaluate(view, "location.href = '/slow.exe'; 1");
  ASSERT_TRUE(WaitUntil([&] { return Commands(ID_UPGRADE_PROGRESS) > 0; }));
  EXPECT_TRUE(client->IsDownloadingPackage());
  upgrade_cancelled = true;  // the progress dialog's button
  ASSERT_TRUE(client->WaitForEvent("download cancelled")) << testing::PrintToString(client->Events());
  EXPECT_EQ(DownloadEvents(server.Url("/page")),
            (EventList{"before-download slow.exe", "download in-progress", "download cancelled"}));
  EXPECT_FALSE(client->IsDownloadingPackage());
  EXPECT_EQ(Commands(ID_UPGRADE_INSTALL), 0);
  EXPECT_FALSE(g_file_test((PackageFolder() + "/slow.exe").c_str(), G_FILE_TEST_EXISTS));
}

// WebKit does not say which frame started a download; the request's Referer
// does. A package from a frame of another site in the service's page goes
// through the save dialog; the service's own page gets it silently.
TEST_F(DownloadTest, PackageFromAForeignFrameGoesThroughTheSaveDialog) {
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      {"/frame", {"text/html", "", "<p>frame</p><script>location.href = '/setup.exe';</script>"}},
      {"/setup.exe", {"application/x-msdownload", "", kPackage}},
  });
  LoadPage(server.Url("/page"));
  client->ClearEvents();
  // "localhost" is another site than the start address's 127.0.0.1.
  std::string foreign = server.Url("/frame");
  foreign.replace(foreign.find("127.0.0.1"), 9, "localhost");
  Evaluate(view, "const f = document.createElement('iframe'); f.src = '" + foreign +
                     "'; document.body.appendChild(f); 1");
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  g_autofree char* proposed = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(proposed, "setup.exe");
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(client->WaitForEvent("download cancelled"));
  EXPECT_EQ(Commands(ID_UPGRADE_PROGRESS) + Commands(ID_UPGRADE_INSTALL), 0);
  EXPECT_FALSE(g_file_test(PackageFolder().c_str(), G_FILE_TEST_EXISTS));

  Evaluate(view, "location.href = '/setup.exe'; 1");
  ASSERT_TRUE(WaitUntil([&] { return Commands(ID_UPGRADE_INSTALL) == 1; }));
  EXPECT_EQ(client->TakeCompletedPackage(), PackageFolder() + "/setup.exe");
  EXPECT_EQ(ReadFile(PackageFolder() + "/setup.exe"), kPackage);
}

// What the download handler relies on: while a file comes, the engine
// writes it under a name kDownloadTemporaryNameExtra bytes longer; a server
// that breaks off is a network failure, told to the main window once.
TEST_F(DownloadTest, TemporaryNameIsMeasuredAndABrokenDownloadIsANetworkFailure) {
  LoopbackServer server({
      {"/page", {"text/html", "", "<p>page</p>"}},
      {"/slow.exe", {"application/x-msdownload", "", kPackage, 200, true}},
      {"/reset.exe", {"application/x-msdownload", "", kPackage, 200, false, true}},
  });
  LoadPage(server.Url("/page"));
  Evaluate(view, "location.href = '/slow.exe'; 1");
  std::vector<std::string> names;
  ASSERT_TRUE(WaitUntil([&] {
    names.clear();
    if (GDir* dir = g_dir_open(PackageFolder().c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) names.push_back(name);
      g_dir_close(dir);
    }
    // WebKit keeps the destination's name taken (an empty file) beside it.
    return names.size() == 2 && names[0] != names[1];
  })) << testing::PrintToString(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names[0], "slow.exe");
  EXPECT_EQ(names[1].rfind("slow.exe", 0), 0u) << names[1];
  EXPECT_EQ(names[1].size() - names[0].size(), kDownloadTemporaryNameExtra) << names[1];
  upgrade_cancelled = true;
  ASSERT_TRUE(client->WaitForEvent("download cancelled"));
  EXPECT_EQ(Commands(ID_DOWNLOAD_ERROR), 0);  // the user's cancel is no failure
  EXPECT_FALSE(client->TakeDownloadFailure());

  client->ClearEvents();
  Evaluate(view, "location.href = '/reset.exe'; 1");
  ASSERT_TRUE(WaitUntil([&] { return Commands(ID_DOWNLOAD_ERROR) == 1; }));
  std::optional<DownloadHandler::Failure> failure = client->TakeDownloadFailure();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->package);
  EXPECT_EQ(failure->path, PackageFolder() + "/reset.exe");
  EXPECT_EQ(failure->reason, "网络连接中断");
  EXPECT_EQ(Commands(ID_UPGRADE_INSTALL), 0);
  EXPECT_FALSE(g_file_test(failure->path.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(client->IsDownloadingPackage());
}

}  // namespace
