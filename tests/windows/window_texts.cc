// Prints a top-level window's texts as its program shows them: the caption,
// then "class<TAB>text" for each child control, in UTF-8, one a line. The
// window is the first with the title given that appears within the time
// given (milliseconds); exit 1 when none does. End-to-end tests run it in the
// same Wine prefix as the program they look at.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, int n) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, n, out.data(), size, nullptr, nullptr);
  return out;
}

std::string TextOf(HWND hwnd) {
  wchar_t text[1024];
  return Utf8(text, GetWindowTextW(hwnd, text, 1024));
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  wchar_t cls[256];
  const int n = GetClassNameW(child, cls, 256);
  std::printf("%s\t%s\n", Utf8(cls, n).c_str(), TextOf(child).c_str());
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_texts TITLE TIMEOUT_MS\n");
    return 2;
  }
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[2]));
  HWND window = nullptr;
  // Looked for again whenever this thread has had nothing to do for 20 ms.
  while (!(window = FindWindowW(nullptr, argv[1])) && GetTickCount64() < deadline)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  if (!window) return 1;
  std::printf("%s\n", TextOf(window).c_str());
  EnumChildWindows(window, PrintChild, 0);
  return 0;
}
