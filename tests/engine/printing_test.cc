// Printing a page to a PDF file on the real engine.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/ui_thread.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::LoopbackPort;
using engine_test::WaitUntil;

class PdfWritten : public CefPdfPrintCallback {
 public:
  void OnPdfPrintFinished(const CefString& path, bool ok) override {
    this->path = path;
    this->ok = ok;
  }
  std::string path;
  std::optional<bool> ok;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GTK finds its file printer by asking every print backend, the print
// service's among them; here that service takes the connection and never
// answers. A print runs no main loop inside the call (a task posted before
// it has not run when it returns): first with GTK's file backend left out,
// where it fails within its bound instead of waiting for the service, then
// with it, where it writes its document.
TEST_F(BrowserTest, PrintToPdfFindsTheFilePrinterWithoutALoopInsideTheCall) {
  LoopbackPort silent(/*listening=*/true);
  const std::string url = silent.Url("/");
  const size_t host = url.find("//") + 2;
  setenv("CUPS_SERVER", url.substr(host, url.rfind('/') - host).c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(Show("<p>PRINTED PAGE</p>"));
  g_autofree char* folder = g_dir_make_tmp("quorvel-pdf-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string path = std::string(folder) + "/page.pdf";
  GtkSettings* settings = gtk_settings_get_default();
  g_autofree char* backends = nullptr;
  g_object_get(settings, "gtk-print-backends", &backends, nullptr);

  for (const bool file_backend : {false, true}) {
    SCOPED_TRACE(file_backend ? "with the file backend" : "without it");
    g_object_set(settings, "gtk-print-backends", file_backend ? backends : "cups", nullptr);
    auto ran = std::make_shared<bool>(false);
    platform::gtk::PostUiTask([ran] { *ran = true; });
    CefRefPtr<PdfWritten> written = new PdfWritten;
    client->GetBrowser()->GetHost()->PrintToPDF(path, CefPdfPrintSettings(), written);
    EXPECT_FALSE(*ran) << "the main loop ran inside PrintToPDF";
    ASSERT_TRUE(WaitUntil([&] { return written->ok.has_value(); }, 60000));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(*written->ok, file_backend);
    EXPECT_EQ(ReadAll(path).rfind("%PDF-", 0) == 0, file_backend);
  }
  g_object_set(settings, "gtk-print-backends", backends, nullptr);
  unsetenv("CUPS_SERVER");
  g_remove(path.c_str());
  g_rmdir(folder);
}

}  // namespace
