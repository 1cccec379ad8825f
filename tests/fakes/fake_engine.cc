#include "tests/fakes/fake_engine.h"

#include "platform/file_dialog.h"
#include "platform/window.h"

namespace fake {

CefRefPtr<CefBrowser> FakeFrame::GetBrowser() { return browser_; }
CefRefPtr<CefBrowser> FakeHost::GetBrowser() { return browser_; }

void FakeHost::RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_path,
                             const std::vector<CefString>& accept_filters,
                             CefRefPtr<CefRunFileDialogCallback> callback) {
  file_dialogs.push_back({mode, title, default_file_path, accept_filters});
  platform::FileDialogOptions options;
  options.mode = mode == FILE_DIALOG_SAVE            ? platform::FileDialogMode::kSave
                 : mode == FILE_DIALOG_OPEN_MULTIPLE ? platform::FileDialogMode::kOpenMultiple
                                                     : platform::FileDialogMode::kOpen;
  options.title = title;
  options.initial_name = default_file_path;
  CefRefPtr<CefBrowserHost> self = this;
  platform::ShowFileDialog(options, [self, callback](std::vector<std::string> paths) {
    if (callback) callback->OnFileDialogDismissed(self, paths);
  });
}

Engine& Engine::Get() {
  static Engine e;
  return e;
}

void Engine::Reset() { *this = Engine(); }

}  // namespace fake

using fake::Engine;

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp>) {
  CefCommandLine::InitGlobalFromArgv(args.argc, args.argv);
  return Engine::Get().execute_process_result;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp>) {
  Engine::Get().initialized_settings = settings;
  return true;
}

void CefRunMessageLoop() { ++Engine::Get().run_calls; }
void CefQuitMessageLoop() { ++Engine::Get().quit_calls; }
void CefShutdown() { ++Engine::Get().shutdown_calls; }
void CefSetOSModalLoop(bool on) { Engine::Get().modal_loop.push_back(on); }

bool CefCurrentlyOn(CefThreadId thread) { return thread == TID_UI && platform::IsUiThread(); }

bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  Engine::Get().scheme_factories.push_back({scheme_name, domain_name, factory});
  return true;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings&) {
  Engine::Get().created.push_back({info, client, url});
  return true;
}
