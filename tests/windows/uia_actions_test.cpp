// The replay's actions of UiaDesktop: control patterns over the UI Automation double, and
// synthetic input that the recorder's own hooks never deliver.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/low_level_hooks.h"
#include "platform/windows/uia_desktop.h"
#include "tests/windows/scripted_uia_tree.h"
#include "tests/windows/test_window.h"

namespace rec {
namespace {

using test::Call;
using test::ScriptedUiaTree;
using Node = test::DoubleTree::Node;

// root > window > an edit, a button, a drop-down list with two items, a combo box whose
// items are not in the tree (its value takes the item), and a document whose text only
// its Text pattern gives.
struct Scene {
  std::shared_ptr<ScriptedUiaTree> tree = std::make_shared<ScriptedUiaTree>();
  Node desktop, window, edit, button, combo, first, second, bare, notes;

  Scene() {
    const int pid = static_cast<int>(GetCurrentProcessId());
    desktop = tree->add({L"Desktop", L"#32769", L"", UIA_PaneControlTypeId, 0, RECT{0, 0, 1280, 1024}, pid, true});
    window = tree->add({L"Orders", L"OrdersForm", L"", UIA_WindowControlTypeId, 0, RECT{0, 0, 400, 300}, pid, true},
                       desktop);
    edit = tree->add({L"Field", L"Edit", L"", UIA_EditControlTypeId, 0, RECT{10, 10, 110, 30}, pid, true}, window);
    button = tree->add({L"Press me", L"Button", L"", UIA_ButtonControlTypeId, 0, RECT{10, 40, 110, 60}, pid, true},
                       window);
    combo = tree->add({L"Size", L"ComboBox", L"", UIA_ComboBoxControlTypeId, 0, RECT{10, 70, 110, 90}, pid, true},
                      window);
    first = tree->add({L"First", L"", L"", UIA_ListItemControlTypeId, 0, RECT{10, 90, 110, 110}, pid, true}, combo);
    second = tree->add({L"Second", L"", L"", UIA_ListItemControlTypeId, 0, RECT{10, 110, 110, 130}, pid, true}, combo);
    bare = tree->add({L"Colour", L"ComboBox", L"", UIA_ComboBoxControlTypeId, 0, RECT{10, 140, 110, 160}, pid, true},
                     window);
    notes = tree->add({L"Notes", L"Edit", L"", UIA_DocumentControlTypeId, 0, RECT{10, 170, 110, 230}, pid, true},
                      window);
    auto control = [this](Node node, unsigned patterns, std::wstring value = L"") {
      ScriptedUiaTree::Control c;
      c.patterns = patterns;
      c.value = std::move(value);
      tree->controls[node] = c;
    };
    control(edit, test::valuePattern | test::textPattern, L"hello");
    tree->controls[edit].document = L"the range, not the value";
    control(button, test::invokePattern);
    control(combo, test::valuePattern | test::expandCollapsePattern, L"First");
    tree->controls[combo].readOnly = true;  // a drop-down list's value shows, it takes nothing
    control(first, test::selectionItemPattern);
    control(second, test::selectionItemPattern);
    control(bare, test::valuePattern);
    control(notes, test::textPattern);
    tree->controls[notes].document = L"First line\r\nSecond line \u00e9";
  }
};

class UiaActions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    EXPECT_EQ(test::liveDoubleObjects(), 0) << "a reference of the double was leaked";
    CoUninitialize();
  }
};

TEST_F(UiaActions, ReadSetAndChooseThroughThePatternsElseTheName) {
  struct Row {
    const char* what;
    Node Scene::*target;
    std::function<void(UiaDesktop&, const AutomationElement&)> act;
    std::function<void(Scene&)> check;
  };
  const std::vector<Row> rows = {
      {"an edit's value is read, before its text range", &Scene::edit,
       [](UiaDesktop& d, const AutomationElement& e) { EXPECT_EQ(d.getValue(e), "hello"); }, nullptr},
      {"a document without a value is read through its whole text range", &Scene::notes,
       [](UiaDesktop& d, const AutomationElement& e) { EXPECT_EQ(d.getValue(e), "First line\r\nSecond line \xc3\xa9"); },
       nullptr},
      {"a button without a value reads as its name", &Scene::button,
       [](UiaDesktop& d, const AutomationElement& e) { EXPECT_EQ(d.getValue(e), "Press me"); }, nullptr},
      {"a combo box shows its value as its item", &Scene::combo,
       [](UiaDesktop& d, const AutomationElement& e) { EXPECT_EQ(d.shownItem(e), "First"); }, nullptr},
      {"a button shows no item, whatever its name", &Scene::button,
       [](UiaDesktop& d, const AutomationElement& e) { EXPECT_EQ(d.shownItem(e), ""); }, nullptr},
      {"an edit's value is set", &Scene::edit,
       [](UiaDesktop& d, const AutomationElement& e) { d.setValue(e, "Ünïcode text"); },
       [](Scene& s) { EXPECT_EQ(s.tree->controls[s.edit].value, L"\u00dcn\u00efcode text"); }},
      {"an item chosen in its opened list, which is closed again", &Scene::combo,
       [](UiaDesktop& d, const AutomationElement& e) { d.selectItem(e, "Second"); },
       [](Scene& s) {
         EXPECT_TRUE(s.tree->controls[s.second].selected);
         EXPECT_FALSE(s.tree->controls[s.first].selected);
         EXPECT_EQ(s.tree->controls[s.combo].value, L"Second");
         EXPECT_FALSE(s.tree->controls[s.combo].open);
       }},
      {"the item itself chosen", &Scene::first,
       [](UiaDesktop& d, const AutomationElement& e) { d.selectItem(e, "First"); },
       [](Scene& s) { EXPECT_TRUE(s.tree->controls[s.first].selected); }},
      {"a list without items in the tree takes the item as its value", &Scene::bare,
       [](UiaDesktop& d, const AutomationElement& e) { d.selectItem(e, "Blue"); },
       [](Scene& s) { EXPECT_EQ(s.tree->controls[s.bare].value, L"Blue"); }},
      {"an item the list does not have", &Scene::combo,
       [](UiaDesktop& d, const AutomationElement& e) {
         try {
           d.selectItem(e, "Third");
           ADD_FAILURE() << "chose an item that is not there";
         } catch (const PlatformError& error) {
           EXPECT_STREQ(error.what(), "the list has no item of that name");
         }
       },
       [](Scene& s) { EXPECT_FALSE(s.tree->controls[s.combo].open) << "the list was left open"; }},
      {"an application that does not answer: the call times out", &Scene::edit,
       [](UiaDesktop& d, const AutomationElement& e) {
         try {
           d.setValue(e, "x");
           ADD_FAILURE() << "a hung application took the text";
         } catch (const PlatformError& error) {
           EXPECT_NE(std::string(error.what()).find("0x80131505"), std::string::npos) << error.what();
         }
       },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scene scene;
    if (std::string(row.what).find("does not answer") != std::string::npos)
      scene.tree->fail(Call::pattern, scene.edit, test::hangs);
    {
      test::RegisteredDouble registered(scene.tree);
      UiaDesktop desktop;
      scene.tree->pointAt(scene.*row.target);
      AutomationElement element = desktop.elementUnderPointer();
      ASSERT_TRUE(element);
      row.act(desktop, element);
    }
    if (row.check) row.check(scene);
  }
}

// A list whose Selection pattern tells its item: the selected item's name, before any
// value, and never the list's own name.
TEST_F(UiaActions, ShownItemIsTheSelectedItemBeforeTheValue) {
  struct Row {
    const char* what;
    bool withValue;
    const wchar_t* selected;  // nullptr: none
    const char* shown;
  };
  const Row rows[] = {
      {"a list's selected item", false, L"Blue", "Blue"},
      {"a list with none selected and no value", false, nullptr, ""},
      {"the selection before the value", true, L"Blue", "Blue"},
      {"the value where none is selected", true, nullptr, "Green"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto tree = std::make_shared<ScriptedUiaTree>();
    const int pid = static_cast<int>(GetCurrentProcessId());
    const Node window =
        tree->add({L"Paint", L"PaintForm", L"", UIA_WindowControlTypeId, 0, RECT{0, 0, 400, 300}, pid, true});
    const Node list =
        tree->add({L"Colour", L"ListBox", L"", UIA_ListControlTypeId, 0, RECT{10, 10, 110, 90}, pid, true}, window);
    for (const wchar_t* name : {L"Red", L"Blue"}) {
      const Node item =
          tree->add({name, L"", L"", UIA_ListItemControlTypeId, 0, RECT{10, 10, 110, 30}, pid, true}, list);
      tree->controls[item].patterns = test::selectionItemPattern;
      tree->controls[item].selected = row.selected && std::wstring(row.selected) == name;
    }
    tree->controls[list].patterns = test::selectionPattern | (row.withValue ? test::valuePattern : 0u);
    tree->controls[list].value = L"Green";
    {
      test::RegisteredDouble registered(tree);
      UiaDesktop desktop;
      tree->pointAt(list);
      AutomationElement element = desktop.elementUnderPointer();
      ASSERT_TRUE(element);
      EXPECT_EQ(desktop.shownItem(element), row.shown);
    }
  }
}

// Buttons and keys of ours never reach the recorder's hooks; the user's, injected by any
// other program, do.
TEST_F(UiaActions, OurOwnInputPassesTheHooksByWhileTheTargetStillGetsIt) {
  test::TestWindow window(RECT{100, 100, 300, 250});
  ASSERT_TRUE(window.handle());
  // What the hooks' threads write to outlives the hooks.
  std::mutex mutex;
  int buttons = 0;
  std::vector<std::string> named;
  HookThread hooks;
  WindowsMouseHook mouse(hooks);
  WindowsKeyHook keys(hooks);
  MouseCallbacks callbacks;
  callbacks.on_click = [&](int, int, MouseButton, bool) {
    std::lock_guard lock(mutex);
    ++buttons;
  };
  mouse.start(callbacks);
  keys.registerKeyDown([&](const std::string& key) {
    std::lock_guard lock(mutex);
    named.push_back(key);
  });
  auto seen = [&] {
    std::lock_guard lock(mutex);
    return buttons;
  };

  UiaDesktop desktop;
  desktop.clickAt(200, 170);
  ASSERT_TRUE(test::waitFor([&] { return window.clicks() == 1; })) << "our click did not reach the window";
  Sleep(200);
  EXPECT_EQ(seen(), 0) << "the hook delivered our own click";

  test::sendMouseButton(MOUSEEVENTF_LEFTDOWN);
  test::sendMouseButton(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(test::waitFor([&] { return seen() == 2; })) << "another program's click was not delivered";

  // A text typed where the element has no value to set: our keys, not delivered.
  {
    Scene scene;
    test::RegisteredDouble registered(scene.tree);
    UiaDesktop typing;
    scene.tree->pointAt(scene.button);
    typing.setValue(typing.elementUnderPointer(), "qz");
    EXPECT_EQ(scene.tree->focused, std::vector<Node>{scene.button});
  }
  Sleep(200);
  test::sendKey(VK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] {
    std::lock_guard lock(mutex);
    return !named.empty();
  }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(named, std::vector<std::string>{"esc"});
  }
  mouse.stop();
  keys.stop();
}

}  // namespace
}  // namespace rec
