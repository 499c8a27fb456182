// Texts that the backend makes without a live desktop: wide text, control-type names,
// rectangles, key names and error messages.
#include <gtest/gtest.h>

#include "platform/windows/element_text.h"
#include "platform/windows/key_names.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win_error.h"

namespace rec {
namespace {

TEST(WideText, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"Ingrese texto", L"Ingrese texto"},
      {"\xC3\xA9", L"\u00E9"},                     // two-byte
      {"\xE2\x82\xAC", L"\u20AC"},                 // three-byte
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},       // a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toWide(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(fromWide(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(WideText, ReplacesWhatIsNotText) {
  struct Case {
    std::wstring utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {L"\xD83D", "\xEF\xBF\xBD"},            // lone high surrogate at the end
      {L"\xDE00x", "\xEF\xBF\xBDx"},          // lone low surrogate
      {L"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromWide(c.utf16), c.utf8);
  EXPECT_EQ(toWide("\xFF"), L"\xFFFD");
  EXPECT_EQ(toWide("a\xC3"), L"a\xFFFD");  // cut short
}

TEST(ControlTypeName, NamesEveryKnownIdAndNumbersTheRest) {
  struct Case {
    long id;
    const char* name;
  };
  const Case cases[] = {
      {50000, "Button"},   {50003, "ComboBox"}, {50004, "Edit"},      {50008, "List"},
      {50018, "Tab"},      {50019, "TabItem"},  {50020, "Text"},      {50025, "Custom"},
      {50032, "Window"},   {50033, "Pane"},     {50037, "TitleBar"},  {50040, "AppBar"},
      {50041, "50041"},    {49999, "49999"},    {0, "0"},             {-1, "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(controlTypeName(c.id), c.name) << c.id;
}

TEST(ElementText, Rectangle) {
  EXPECT_EQ(rectangleText(RECT{10, 20, 110, 42}), "(10, 20, 110, 42)");
  EXPECT_EQ(rectangleText(RECT{-1920, -8, 0, 1072}), "(-1920, -8, 0, 1072)");
}

TEST(KeyName, IsStableAndLowerCase) {
  struct Case {
    unsigned vk;
    const char* name;
  };
  const Case cases[] = {
      {VK_ESCAPE, "esc"},   {'A', "a"},          {'Z', "z"},         {'0', "0"},
      {VK_F1, "f1"},        {VK_F24, "f24"},     {VK_RETURN, "return"},
      {VK_NUMPAD7, "kp_7"}, {VK_LSHIFT, "shift_l"}, {VK_RCONTROL, "control_r"},
      {VK_OEM_1, "semicolon"}, {VK_BACK, "backspace"}, {0xE8, "vk232"},
  };
  for (const auto& c : cases) EXPECT_EQ(keyName(c.vk), c.name) << c.vk;
}

TEST(ErrorText, NamesTheCallTheCodeAndItsMeaning) {
  EXPECT_EQ(hresultText("IUIAutomation::ElementFromPoint", static_cast<HRESULT>(0x80040201L)),
            "IUIAutomation::ElementFromPoint failed: 0x80040201 UIA_E_ELEMENTNOTAVAILABLE");
  // UI Automation's codes and those of a gone element carry their name, and the
  // system's text after it where the system has one.
  struct Named {
    HRESULT code;
    const char* start;
  };
  const Named named[] = {
      {static_cast<HRESULT>(0x80040204L), "Read failed: 0x80040204 UIA_E_NOTSUPPORTED"},
      {static_cast<HRESULT>(0x80131505L), "Read failed: 0x80131505 UIA_E_TIMEOUT"},
      {RPC_E_DISCONNECTED, "Read failed: 0x80010108 RPC_E_DISCONNECTED"},
      {CO_E_OBJNOTCONNECTED, "Read failed: 0x800401FD CO_E_OBJNOTCONNECTED"},
      {RPC_E_SERVER_DIED, "Read failed: 0x80010007 RPC_E_SERVER_DIED"},
      {RPC_E_SERVER_DIED_DNE, "Read failed: 0x80010012 RPC_E_SERVER_DIED_DNE"},
      {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), "Read failed: 0x800706BA RPC_S_SERVER_UNAVAILABLE"},
      {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED), "Read failed: 0x800706BE RPC_S_CALL_FAILED"},
      {HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), "Read failed: 0x80070578 ERROR_INVALID_WINDOW_HANDLE"},
  };
  for (const auto& n : named) {
    const std::string text = hresultText("Read", n.code);
    EXPECT_EQ(text.rfind(n.start, 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
  // System codes carry the system's message after the code.
  const std::string denied = win32ErrorText("OpenProcess(4)", ERROR_ACCESS_DENIED);
  EXPECT_EQ(denied.rfind("OpenProcess(4) failed: 0x00000005", 0), 0u) << denied;
  const std::string notRegistered = hresultText("CoCreateInstance(CUIAutomation)", REGDB_E_CLASSNOTREG);
  EXPECT_EQ(notRegistered.rfind("CoCreateInstance(CUIAutomation) failed: 0x80040154", 0), 0u);
  EXPECT_EQ(notRegistered.find('\n'), std::string::npos);
  EXPECT_THROW(checkHresult(E_FAIL, "Call"), PlatformError);
  EXPECT_NO_THROW(checkHresult(S_FALSE, "Call"));
}

}  // namespace
}  // namespace rec
