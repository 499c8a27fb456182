#include "platform/windows/text_prompt_windows.h"

#include <windows.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/window_focus.h"

namespace rec {
namespace {

constexpr UINT msgTakeForeground = WM_APP + 1;

using Words = std::vector<unsigned short>;

void putDword(Words& out, DWORD value) {
  out.push_back(static_cast<unsigned short>(value & 0xffff));
  out.push_back(static_cast<unsigned short>(value >> 16));
}

void putText(Words& out, const std::wstring& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void alignDword(Words& out) {
  if (out.size() % 2) out.push_back(0);
}

// One DLGITEMTEMPLATE with a predefined class (0x0080 button, 0x0081 edit, 0x0082 static).
void putItem(Words& out, DWORD style, short x, short y, short cx, short cy, int id,
             unsigned short windowClass, const std::wstring& text) {
  alignDword(out);
  putDword(out, style | WS_CHILD | WS_VISIBLE);
  putDword(out, 0);
  for (short v : {x, y, cx, cy}) out.push_back(static_cast<unsigned short>(v));
  out.push_back(static_cast<unsigned short>(id));
  out.push_back(0xffff);
  out.push_back(windowClass);
  putText(out, text);
  out.push_back(0);  // no creation data
}

// Filled only by OK: a dialog that ends any other way (Cancel, Escape, the close box,
// the thread's quit message) is a cancel, whatever DialogBox returns.
struct PromptState {
  bool accepted = false;
  std::wstring text;
};

void readEditText(HWND edit, PromptState& state) noexcept {
  try {
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    state.text.swap(text);
    state.accepted = true;
  } catch (...) {
    // Out of memory: the prompt counts as cancelled.
  }
}

INT_PTR CALLBACK promptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      // Once the dialog is on screen: take the foreground from the application clicked.
      PostMessageW(dialog, msgTakeForeground, 0, 0);
      SetFocus(GetDlgItem(dialog, promptEditId));
      return FALSE;
    case msgTakeForeground:
      (void)focusWindow(GetDlgItem(dialog, promptEditId));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
          if (state) readEditText(GetDlgItem(dialog, promptEditId), *state);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

Words promptDialogTemplate(const std::string& prompt, const std::string& caption) {
  Words out;
  putDword(out, DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION |
                    WS_SYSMENU);
  putDword(out, WS_EX_TOPMOST);
  out.push_back(4);  // items
  for (short v : {0, 0, 220, 68}) out.push_back(static_cast<unsigned short>(v));
  out.push_back(0);  // no menu
  out.push_back(0);  // the standard dialog class
  putText(out, toWide(caption));
  out.push_back(8);  // font size in points
  putText(out, L"MS Shell Dlg");

  putItem(out, SS_LEFT, 7, 7, 206, 10, promptTextId, 0x0082, toWide(prompt));
  putItem(out, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 206, 14, promptEditId, 0x0081, L"");
  putItem(out, BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 44, 50, 14, IDOK, 0x0080, L"OK");
  putItem(out, BS_PUSHBUTTON | WS_TABSTOP, 163, 44, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  return out;
}

std::optional<std::string> WindowsTextPrompt::ask(const std::string& prompt, const std::string& caption) {
  const Words dialogTemplate = promptDialogTemplate(prompt, caption);
  PromptState state;
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), nullptr,
      promptProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK || !state.accepted) return std::nullopt;
  return fromWide(state.text);
}

}  // namespace rec
