#include "tests/engine/engine_test_support.h"

#include <memory>

#include "cef/cef_app.h"
#include "platform/graphics.h"
#include "renderer/client_process_app.h"
#include "shell/acceleration.h"

namespace engine_test {
namespace {

// The service the engine tests' pages belong to: http://127.0.0.1 (the
// default page address). Only the render processes hear of it.
class TestApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override {
    extra_info->SetString(ClientProcessApp::kExtraInfoServiceAddress, kServiceAddress);
  }
};

}  // namespace

void StartEngineOnce() {
  static bool started = [] {
    static char arg0[] = "quorvel-engine-tests";
    static char* argv[] = {arg0, nullptr};
    CefMainArgs args{1, argv};
    CefExecuteProcess(args, nullptr);
    CefSettings settings;
    settings.locale = "zh-cn";
    settings.hardware_acceleration = ChooseAcceleration(std::nullopt, platform::ProbeGraphics).policy;
    return CefInitialize(args, settings, new TestApp());
  }();
  (void)started;
}

std::string Evaluate(WebKitWebView* view, const std::string& script) {
  struct Result {
    bool done = false;
    std::string text;
  };
  // Shared with the callback: an answer that comes after the wait gave up
  // must not write into a frame that is gone.
  auto* result = new std::shared_ptr<Result>(std::make_shared<Result>());
  std::shared_ptr<Result> mine = *result;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<Result>> owner(static_cast<std::shared_ptr<Result>*>(data));
        Result& r = **owner;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (!value) {
          r.text = std::string("<exception: ") + (error ? error->message : "?") + ">";
          g_clear_error(&error);
        } else {
          char* s = jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : jsc_value_to_string(value);
          r.text = s ? s : "";
          g_free(s);
          g_object_unref(value);
        }
        r.done = true;
      },
      result);
  WaitUntil([&] { return mine->done; });
  return mine->text;
}

}  // namespace engine_test
