// The application that the recorder works on in the end-to-end test under Wine: one
// window with a button, an edit, a combo box, a list box and a read-only multi-line edit. It says on standard output
// what happened to it: where its controls are, clicks, selections, the edit's text, its
// activation, the recorder's outline when one shows and its live frame as it moves.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

enum : int { buttonId = 101, editId = 102, comboId = 103, listId = 104, labelId = 105, notesId = 108 };
constexpr UINT_PTR watchTimer = 1;

HWND mainWindow = nullptr;  // the other window is there to take the foreground from it
bool outlineSeen = false;
RECT liveFrameSeen{};  // empty while the recorder's live frame is not shown

void say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
  std::fflush(stdout);
}

void sayRectangle(const char* what, HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  say("%s %ld %ld %ld %ld", what, r.left, r.top, r.right, r.bottom);
}

HWND control(const wchar_t* windowClass, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, mainWindow,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == buttonId && HIWORD(wParam) == BN_CLICKED) say("clicked");
      if (LOWORD(wParam) == comboId && HIWORD(wParam) == CBN_SELCHANGE) {
        wchar_t item[64] = L"";
        GetWindowTextW(reinterpret_cast<HWND>(lParam), item, 64);
        say("chose %ls", item);
      }
      if (LOWORD(wParam) == editId && HIWORD(wParam) == EN_CHANGE) {
        wchar_t text[128] = L"";
        GetWindowTextW(reinterpret_cast<HWND>(lParam), text, 128);
        say("text %ls", text);
      }
      if (LOWORD(wParam) == listId && HIWORD(wParam) == LBN_SELCHANGE)
        say("selected %d", static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0)));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) say("activated %s", window == mainWindow ? "main" : "other");
      return 0;
    case WM_TIMER: {
      HWND outline = FindWindowW(L"RecorderElementOutline", nullptr);
      const bool shown = outline && IsWindowVisible(outline);
      if (shown && !outlineSeen) sayRectangle("outline", outline);
      outlineSeen = shown;
      HWND frame = FindWindowW(L"RecorderLiveFrame", nullptr);
      RECT now{};
      if (frame && IsWindowVisible(frame)) GetWindowRect(frame, &now);
      if (!EqualRect(&now, &liveFrameSeen)) {
        if (IsRectEmpty(&now))
          say("liveframe gone");
        else
          sayRectangle("liveframe", frame);
      }
      liveFrameSeen = now;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// As a UWP application's CoreWindow: a child of another process's frame.
int coreWindow(HWND frame) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"Windows.UI.Core.CoreWindow";
  RECT client{};
  if (!IsWindow(frame) || !RegisterClassExW(&windowClass) || !GetClientRect(frame, &client)) return 1;
  mainWindow = CreateWindowExW(0, L"Windows.UI.Core.CoreWindow", L"Test core window", WS_POPUP, 0, 0,
                               client.right, client.bottom, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!mainWindow) return 1;
  SetWindowLongPtrW(mainWindow, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  SetParent(mainWindow, frame);
  SetWindowPos(mainWindow, HWND_TOP, 0, 0, client.right, client.bottom, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  sayRectangle("core", mainWindow);
  say("mapped");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

int main(int argc, char** argv) {
  // The test prefix's crash handling is checked on a program that crashes.
  if (argc > 1 && std::strcmp(argv[1], "--crash") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (argc > 2 && std::strcmp(argv[1], "--core-window") == 0)
    return coreWindow(reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(argv[2], nullptr, 10))));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"RecorderTestApp";
  if (!RegisterClassExW(&windowClass)) return 1;
  mainWindow = CreateWindowExW(0, L"RecorderTestApp", L"Recorder test app", WS_OVERLAPPEDWINDOW, 100, 100,
                               420, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!mainWindow) return 1;
  HWND button = control(L"Button", L"Press me", BS_PUSHBUTTON, 20, 20, 140, 34, buttonId);
  control(L"Static", L"Name:", SS_LEFT, 20, 72, 60, 20, labelId);
  HWND edit = control(L"Edit", L"", WS_BORDER | ES_AUTOHSCROLL, 90, 70, 200, 24, editId);
  HWND combo = control(L"ComboBox", L"", CBS_DROPDOWNLIST, 20, 120, 200, 120, comboId);
  HWND list = control(L"ListBox", L"", WS_BORDER | LBS_NOTIFY, 240, 20, 150, 90, listId);
  HWND notes = control(L"Edit", L"Line one\r\nLine two", WS_BORDER | ES_MULTILINE | ES_READONLY, 240, 200, 150, 50,
                       notesId);
  // A plain pane around a button, which only the raw view shows (as generic containers are).
  windowClass.lpszClassName = L"RecorderRawPane";
  windowClass.lpfnWndProc = DefWindowProcW;
  RegisterClassExW(&windowClass);
  windowClass.lpfnWndProc = windowProc;
  HWND pane = control(L"RecorderRawPane", L"", 0, 20, 170, 200, 50, 106);
  HWND wrapped = CreateWindowExW(0, L"Button", L"Wrapped", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 8, 120, 30,
                                 pane, reinterpret_cast<HMENU>(static_cast<INT_PTR>(107)), GetModuleHandleW(nullptr),
                                 nullptr);
  for (const wchar_t* item : {L"First", L"Second", L"Third"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  HWND other = CreateWindowExW(0, L"RecorderTestApp", L"Other window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100,
                               300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Shaped as a UWP application's frame, whose CoreWindow another process gives.
  windowClass.lpszClassName = L"ApplicationFrameWindow";
  RegisterClassExW(&windowClass);
  HWND frame = CreateWindowExW(0, L"ApplicationFrameWindow", L"Test frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                               450, 400, 250, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(mainWindow, SW_SHOWNORMAL);
  UpdateWindow(mainWindow);
  SetTimer(mainWindow, watchTimer, 50, nullptr);
  sayRectangle("window", mainWindow);
  sayRectangle("other", other);
  sayRectangle("button", button);
  sayRectangle("edit", edit);
  sayRectangle("combo", combo);
  sayRectangle("list", list);
  sayRectangle("notes", notes);
  sayRectangle("wrapped", wrapped);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item), 2);
  say("item %ld %ld %ld %ld", item.left, item.top, item.right, item.bottom);
  say("frame %lld", static_cast<long long>(reinterpret_cast<INT_PTR>(frame)));
  say("mapped");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
