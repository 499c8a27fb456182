#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/linux/atspi_roles.h"
#include "platform/linux/element_descent.h"
#include "platform/linux/frame_match.h"
#include "platform/linux/key_names.h"
#include "platform/linux/nested_dispatch.h"
#include "platform/linux/screen_rect.h"
#include "platform/linux/zenity_prompt.h"
#include "tests/support/temp_folder.h"

namespace rec {
namespace {

TEST(ControlType, RolesMapToTheWindowsVocabulary) {
  const struct {
    AtspiRole role;
    const char* expected;
  } cases[] = {
      {ATSPI_ROLE_PUSH_BUTTON, "Button"},   {ATSPI_ROLE_TOGGLE_BUTTON, "Button"},
      {ATSPI_ROLE_TEXT, "Edit"},            {ATSPI_ROLE_PASSWORD_TEXT, "Edit"},
      {ATSPI_ROLE_FRAME, "Window"},         {ATSPI_ROLE_DIALOG, "Window"},
      {ATSPI_ROLE_WINDOW, "Window"},        {ATSPI_ROLE_PANEL, "Pane"},
      {ATSPI_ROLE_FILLER, "Pane"},          {ATSPI_ROLE_COMBO_BOX, "ComboBox"},
      {ATSPI_ROLE_LIST, "List"},            {ATSPI_ROLE_LIST_ITEM, "ListItem"},
      {ATSPI_ROLE_MENU, "Menu"},            {ATSPI_ROLE_MENU_ITEM, "MenuItem"},
      {ATSPI_ROLE_CHECK_MENU_ITEM, "MenuItem"}, {ATSPI_ROLE_LABEL, "Text"},
      {ATSPI_ROLE_CHECK_BOX, "CheckBox"},   {ATSPI_ROLE_RADIO_BUTTON, "RadioButton"},
      {ATSPI_ROLE_PAGE_TAB_LIST, "Tab"},    {ATSPI_ROLE_PAGE_TAB, "TabItem"},
      {ATSPI_ROLE_TABLE, "Table"},          {ATSPI_ROLE_TREE_TABLE, "Table"},
      {ATSPI_ROLE_TABLE_CELL, "DataItem"},  {ATSPI_ROLE_DESKTOP_FRAME, "Pane"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(controlTypeForRole(c.role), c.expected) << c.role;
}

// Every role has a name of the Windows backend's vocabulary: "Custom" where none fits.
TEST(ControlType, EveryRoleHasAWindowsName) {
  const std::set<std::string> windowsNames{
      "Button",   "Calendar",  "CheckBox",  "ComboBox",     "Edit",        "Hyperlink",
      "Image",    "ListItem",  "List",      "Menu",         "MenuBar",     "MenuItem",
      "ProgressBar", "RadioButton", "ScrollBar", "Slider",  "Spinner",     "StatusBar",
      "Tab",      "TabItem",   "Text",      "ToolBar",      "ToolTip",     "Tree",
      "TreeItem", "Custom",    "Group",     "Thumb",        "DataGrid",    "DataItem",
      "Document", "SplitButton", "Window",  "Pane",         "Header",      "HeaderItem",
      "Table",    "TitleBar",  "Separator", "SemanticZoom", "AppBar"};
  for (int role = 0; role <= ATSPI_ROLE_LAST_DEFINED + 5; ++role)
    EXPECT_TRUE(windowsNames.count(controlTypeForRole(role))) << role << ": " << controlTypeForRole(role);
  for (AtspiRole role : {ATSPI_ROLE_ANIMATION, ATSPI_ROLE_UNKNOWN, ATSPI_ROLE_INVALID, ATSPI_ROLE_AUDIO,
                         ATSPI_ROLE_VIDEO, ATSPI_ROLE_CHART, ATSPI_ROLE_AUTOCOMPLETE})
    EXPECT_EQ(controlTypeForRole(role), "Custom") << role;
  EXPECT_EQ(controlTypeForRole(ATSPI_ROLE_LAST_DEFINED + 5), "Custom");
  EXPECT_EQ(controlTypeForRole(-1), "Custom");
}

TEST(KeyNames, FromKeysymNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Escape", "esc"}, {"a", "a"}, {"A", "a"}, {"Return", "return"},
      {"Shift_L", "shift_l"}, {"F12", "f12"}, {"", ""},
  };
  for (const auto& [sym, name] : cases) EXPECT_EQ(keyNameFromKeysym(sym), name) << sym;
}

TEST(ScreenRect, TextForm) {
  EXPECT_EQ(rectangleText({10, 20, 30, 40}), "(10, 20, 40, 60)");
  EXPECT_EQ(rectangleText({-5, -7, 5, 7}), "(-5, -7, 0, 0)");
  // Far edges are summed without overflow.
  EXPECT_EQ(rectangleText({INT_MAX, 0, 1, 1}), "(2147483647, 0, 2147483648, 1)");
}

TEST(ScreenRect, ClippingToTheScreen) {
  const ScreenRect screen{0, 0, 1280, 1024};
  const struct {
    ScreenRect rect;
    ScreenRect expected;
  } cases[] = {
      {{100, 100, 50, 20}, {100, 100, 50, 20}},    // inside
      {{-10, -10, 30, 30}, {0, 0, 20, 20}},        // over the top left corner
      {{1270, 1000, 50, 50}, {1270, 1000, 10, 24}},  // over the bottom right corner
      {{2000, 10, 10, 10}, {}},                    // beside the screen
      {{10, 10, 0, 10}, {}},                       // no width
      {{INT_MAX - 5, 0, INT_MAX, 10}, {}},         // far edge past INT_MAX
  };
  for (const auto& c : cases) {
    ScreenRect clipped = intersect(c.rect, screen);
    EXPECT_EQ(clipped, c.expected) << rectangleText(c.rect);
  }
}

TEST(ScreenRect, IntMinExtentsHaveNoPlace) {
  EXPECT_FALSE(hasPlace({INT_MIN, INT_MIN, INT_MIN, INT_MIN}));
  EXPECT_FALSE(hasPlace({0, 0, -1, 5}));
  EXPECT_TRUE(hasPlace({-20, -20, 0, 0}));
}

TEST(FrameChoice, TheFrameThatMatchesTheWindowUnderThePointer) {
  const ScreenRect main{100, 100, 400, 220};
  const ScreenRect decorated{99, 80, 402, 241};  // the extents with a title bar and borders
  const ScreenRect dialog{150, 120, 200, 100};
  const ScreenRect popup{120, 241, 160, 95};  // an open combo list, filed under `main`
  const struct {
    const char* what;
    std::vector<FrameCandidate> frames;
    int x, y;
    ScreenRect window;
    const char* windowName;
    FrameChoice expected;
  } cases[] = {
      {"one frame, same geometry", {{main, "App"}}, 150, 150, main, "App", {0, true}},
      {"decorations around the window", {{decorated, "App"}}, 150, 150, {100, 100, 400, 220}, "App",
       {0, true}},
      {"the dialog over its window", {{main, "App"}, {dialog, "Ask"}}, 200, 150, dialog, "Ask",
       {1, true}},
      {"the window beside its dialog", {{main, "App"}, {dialog, "Ask"}}, 120, 300, main, "App",
       {0, true}},
      // The pointer over an open combo list inside the frame: the frame, which does not
      // own the list's window.
      {"combo list over its frame's edge", {{main, "App"}}, 200, 260, popup, "", {0, false}},
      {"menu deep inside its frame", {{main, "App"}}, 200, 160, {150, 130, 100, 80}, "", {0, false}},
      // Popups that are top-level accessibles of their own (a GTK 3 combo list's window,
      // a Qt context menu) own their X window; the frame beneath does not.
      {"a combo list's own window over its frame", {{main, "App"}, {popup, ""}}, 200, 260, popup, "",
       {1, true}},
      {"a context menu filed before its frame", {{popup, ""}, {main, "App"}}, 200, 260, popup, "",
       {0, true}},
      {"a tooltip beside the pointer is not the window under it", {{main, "App"}, {{400, 300, 80, 20}, ""}},
       200, 260, popup, "", {0, false}},
      {"same geometry, the name decides", {{main, "Other"}, {main, "App"}}, 150, 150, main, "App",
       {1, true}},
      {"no frame holds the point", {{main, "App"}}, 10, 10, {0, 0, 50, 50}, "", {-1, false}},
      {"a frame without a place", {{{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, "App"}}, 150, 150, main,
       "App", {-1, false}},
      {"right and bottom edges are outside", {{main, "App"}}, 500, 320, main, "App", {-1, false}},
  };
  for (const auto& c : cases) {
    const FrameChoice got = chooseFrame(c.frames, c.x, c.y, c.window, c.windowName);
    EXPECT_EQ(got.index, c.expected.index) << c.what;
    EXPECT_EQ(got.ownsWindow, c.expected.ownsWindow) << c.what;
  }
}

constexpr ScreenRect kNoPlace{INT_MIN, INT_MIN, INT_MIN, INT_MIN};

TEST(Descent, TheChildThatHoldsThePoint) {
  const ScreenRect page{0, 40, 400, 300};
  const ScreenRect tabs{0, 0, 400, 40};
  const ScreenRect button{20, 60, 100, 30};
  const struct {
    const char* what;
    std::vector<ElementPlace> children;
    int x, y;
    int expected;
  } cases[] = {
      {"the one child there", {{tabs, true}, {page, true}}, 50, 100, 1},
      {"a hidden notebook page over the shown one", {{page, true}, {page, false}}, 50, 100, 0},
      {"only hidden pages", {{page, false}, {page, false}}, 50, 100, -1},
      {"a closed list's option without a place", {{kNoPlace, true}, {tabs, true}}, 50, 10, 1},
      {"extents of zero size", {{{50, 100, 0, 0}, true}}, 50, 100, -1},
      {"no child holds the point", {{tabs, true}, {button, true}}, 300, 300, -1},
      {"overlapping: the last in child order", {{page, true}, {{0, 40, 400, 300}, true}}, 50, 100, 1},
      {"overlapping in part: the last, not the smaller before it",
       {{{0, 60, 100, 30}, true}, {{10, 50, 150, 60}, true}}, 50, 70, 1},
      {"a background filed after its content", {{button, true}, {page, true}}, 50, 70, 0},
      {"the smallest of several inside the last",
       {{{10, 50, 200, 100}, true}, {button, true}, {page, true}}, 50, 70, 1},
      {"right and bottom edges are outside", {{button, true}}, 120, 90, -1},
      {"no children", {}, 0, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseChild(c.children, c.x, c.y), c.expected) << c.what;
}

TEST(Descent, TheToolkitsAnswerIsCheckedBeforeItIsTaken) {
  const struct {
    const char* what;
    ElementPlace answer;
    bool expected;
  } cases[] = {
      {"showing and holds the point", {{0, 0, 100, 100}, true}, true},
      {"a hidden page", {{0, 0, 100, 100}, false}, false},
      {"a tab's page that does not hold the point", {{200, 0, 100, 100}, true}, false},
      {"no extents", {kNoPlace, true}, false},
      {"an empty rectangle", {{-1, -1, 0, 0}, true}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(answerHolds(c.answer, 50, 50), c.expected) << c.what;
}

// What each toolkit's tree gives decides how the walk reads it: a wrong row here sends
// GTK 4 rectangles off by the window's place, or Qt's walk under a bar painted over it.
TEST(Descent, ToolkitTraitsByNameAndVersion) {
  const struct {
    const char* toolkit;
    const char* version;
    bool windowCoords, visibleForShowing, answersWithChildren, pointAnswers;
    bool itemsFromOwner = false;
  } cases[] = {
      {"gtk", "3.24.38", false, false, true, true},
      {"GTK", "4.8.3", true, true, false, true},
      {"Qt", "5.15.8", false, false, true, false},
      {"Chromium", "1.0", false, false, false, true},
      {"J2SE-access-bridge", "1.0", false, false, false, true, true},
      {"", "", false, false, false, true},
  };
  for (const auto& c : cases) {
    const ToolkitTraits t = toolkitTraits(c.toolkit, c.version);
    SCOPED_TRACE(std::string(c.toolkit) + " " + c.version);
    EXPECT_EQ(t.windowCoords, c.windowCoords);
    EXPECT_EQ(t.visibleForShowing, c.visibleForShowing);
    EXPECT_EQ(t.answersWithChildren, c.answersWithChildren);
    EXPECT_EQ(t.pointAnswers, c.pointAnswers);
    EXPECT_EQ(t.itemsFromOwner, c.itemsFromOwner);
  }
}

TEST(Descent, AnOpenMenusItemInsideItsPopupWindow) {
  const ScreenRect popup{301, 93, 161, 126};
  const ElementPlace file{{301, 68, 39, 25}, true};  // the menu bar's own item, outside
  const ElementPlace save{{301, 143, 161, 25}, true};
  const ElementPlace quit{{301, 194, 161, 25}, true};
  const ElementPlace underneath{{0, 0, 1366, 741}, true};  // a large control of the frame
  EXPECT_EQ(choosePopupItem({file, save, quit}, popup, 350, 150), 1);
  EXPECT_EQ(choosePopupItem({file, save, quit}, popup, 350, 200), 2);
  EXPECT_EQ(choosePopupItem({file, save, quit}, popup, 320, 80), -1);  // not in the popup
  EXPECT_EQ(choosePopupItem({underneath, save}, popup, 350, 150), 1);
  EXPECT_EQ(choosePopupItem({underneath}, popup, 350, 150), -1);
  EXPECT_EQ(choosePopupItem({{save.rect, false}}, popup, 350, 150), -1);
  // Qt's list items are as wide as the widest: they stick out of the popup's right edge.
  const ScreenRect list{58, 67, 84, 46};
  const ElementPlace windows{{59, 68, 149, 22}, true};
  const ElementPlace fusion{{59, 90, 149, 22}, true};
  const ElementPlace closedListsItem{{0, 0, 707, 22}, true};  // another combo's, placed at the origin
  EXPECT_EQ(choosePopupItem({closedListsItem, windows, fusion}, list, 100, 79), 1);
  EXPECT_EQ(choosePopupItem({closedListsItem, windows, fusion}, list, 100, 101), 2);
  EXPECT_EQ(choosePopupItem({closedListsItem, windows, fusion}, list, 180, 79), -1);  // beyond the popup
}

// GTK 3's overlay scroll bars lie over the last pixels of their table or text view; only
// there are the answer's later siblings read.
TEST(Descent, WhereAnAnswerMayBePaintedOverByALaterSibling) {
  const ScreenRect table{1082, 62, 268, 259};
  const struct {
    const char* what;
    ScreenRect answer;
    int x, y;
    bool expected;
  } cases[] = {
      {"on a vertical overlay scroll bar", table, 1347, 204, true},
      {"on a horizontal one", table, 1200, 315, true},
      {"the band's inner edge", table, 1334, 204, true},
      {"just inside it", table, 1333, 204, false},
      {"the middle of the table", table, 1200, 200, false},
      {"the left and top edges", table, 1085, 65, false},
      {"a small button's right half", {100, 100, 40, 24}, 135, 110, false},
      {"a bar as wide as three bands", {100, 100, 48, 20}, 140, 110, true},
      {"outside the answer", table, 1350, 204, false},
      {"no place", kNoPlace, 0, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayBePaintedOver(c.answer, c.x, c.y), c.expected) << c.what;
}

// What lies inside an open popup's window but is filed elsewhere is no entry of it: a
// separator of the tool bar under LibreOffice's Styles menu stood for its first item.
TEST(Descent, AnEntryOfTheOpenPopupByItsRoleAndItsParents) {
  const struct {
    AtspiRole role, parent;
    bool expected;
  } cases[] = {
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, true},
      {ATSPI_ROLE_RADIO_MENU_ITEM, ATSPI_ROLE_MENU, true},
      {ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_POPUP_MENU, true},
      {ATSPI_ROLE_SEPARATOR, ATSPI_ROLE_MENU, true},
      {ATSPI_ROLE_TEAROFF_MENU_ITEM, ATSPI_ROLE_MENU, true},
      {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU, true},            // a submenu's own item
      {ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX, true},       // a combo box's open list
      {ATSPI_ROLE_POPUP_MENU, ATSPI_ROLE_TEXT, true},      // a context menu filed under its entry
      {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_LIST, true},
      {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_COMBO_BOX, true},
      {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_BAR, false},       // a menu bar's title
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_BAR, false},
      {ATSPI_ROLE_SEPARATOR, ATSPI_ROLE_TOOL_BAR, false},  // the frame's, under the popup
      {ATSPI_ROLE_SEPARATOR, ATSPI_ROLE_PANEL, false},
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_TOOL_BAR, false},
      {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_PANEL, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPopupEntry(c.role, c.parent), c.expected) << c.role << " in " << c.parent;
}

TEST(Descent, TextLeavesStandForTheirInteractiveParent) {
  const struct {
    AtspiRole leaf;
    bool editable;
    AtspiRole parent;
    bool expected;
  } cases[] = {
      {ATSPI_ROLE_LABEL, false, ATSPI_ROLE_PUSH_BUTTON, true},
      {ATSPI_ROLE_STATIC, false, ATSPI_ROLE_LINK, true},
      {ATSPI_ROLE_TEXT, false, ATSPI_ROLE_PUSH_BUTTON, true},
      {ATSPI_ROLE_LABEL, false, ATSPI_ROLE_MENU_ITEM, true},
      {ATSPI_ROLE_LABEL, false, ATSPI_ROLE_CHECK_BOX, true},
      {ATSPI_ROLE_ICON, false, ATSPI_ROLE_TOGGLE_BUTTON, true},
      {ATSPI_ROLE_TEXT, true, ATSPI_ROLE_PUSH_BUTTON, false},  // an entry is no text leaf
      {ATSPI_ROLE_LABEL, false, ATSPI_ROLE_PANEL, false},
      {ATSPI_ROLE_LABEL, false, ATSPI_ROLE_LIST_ITEM, false},
      {ATSPI_ROLE_LABEL, false, ATSPI_ROLE_PAGE_TAB, true},  // on the tab: see below
      {ATSPI_ROLE_PUSH_BUTTON, false, ATSPI_ROLE_PUSH_BUTTON, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isTextLeaf(c.leaf, c.editable) && standsForItsText(c.parent), c.expected)
        << c.leaf << " in " << c.parent;
}

TEST(Descent, ATextLeafStandsForItsOwnerOnlyWhereItLiesOnIt) {
  const ScreenRect tab{141, 319, 43, 30};
  EXPECT_TRUE(textOnOwner({145, 325, 35, 17}, tab));    // the tab's own label
  EXPECT_FALSE(textOnOwner({131, 363, 108, 17}, tab));  // a label on the tab's page
  EXPECT_TRUE(textOnOwner({130, 320, 60, 17}, tab));    // wider than its tab, centred on it
  EXPECT_FALSE(textOnOwner(kNoPlace, tab));
  EXPECT_FALSE(textOnOwner({145, 325, 35, 17}, kNoPlace));
}

TEST(WindowCoordinates, RelativeExtentsGoWhereTheWindowIs) {
  const struct {
    const char* what;
    ScreenRect xWindow, frame, inWindow;
    ScreenRect expected;
  } cases[] = {
      {"a window moved by the window manager", {300, 200, 400, 300}, {0, 0, 400, 300},
       {10, 20, 50, 30}, {310, 220, 50, 30}},
      {"a shadow margin around the frame", {0, 0, 1342, 832}, {0, 0, 1332, 822},
       {10, 56, 100, 20}, {15, 61, 100, 20}},
      {"moved, with the margin", {100, 50, 410, 310}, {0, 0, 400, 300}, {0, 0, 400, 300},
       {105, 55, 400, 300}},
      {"a frame larger than its window takes no margin", {100, 50, 300, 200}, {0, 0, 400, 300},
       {0, 0, 10, 10}, {100, 50, 10, 10}},
      {"an implausible margin", {0, 0, 1000, 1000}, {0, 0, 400, 300}, {0, 0, 10, 10}, {0, 0, 10, 10}},
      {"no place stays without one", {300, 200, 400, 300}, {0, 0, 400, 300}, kNoPlace, kNoPlace},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toScreen(c.inWindow, windowOrigin(c.xWindow, c.frame)), c.expected) << c.what;
}

TEST(WindowCoordinates, AChildThatLostItsParentsOffset) {
  const struct {
    const char* what;
    ScreenRect parent, child;
    int dx, dy;
  } cases[] = {
      {"placed as if there were no menu bar", {57, 75, 1485, 1075}, {57, 50, 1485, 1075}, 0, 25},
      {"in its place", {57, 75, 1485, 1075}, {57, 75, 1485, 1075}, 0, 0},
      {"of another size", {57, 75, 1485, 1075}, {57, 50, 1485, 1100}, 0, 0},
      {"a pixel higher, wholly below its parent", {57, 929, 138, 23}, {57, 954, 138, 24}, 0, -25},
      {"a pixel narrower, wholly right of its parent", {0, 0, 40, 20}, {40, 0, 39, 20}, -40, 0},
      {"a pixel off in size and overlapping: laid out there", {57, 929, 138, 23}, {57, 940, 138, 24}, 0, 0},
      {"two pixels off in size and outside", {57, 929, 138, 23}, {57, 954, 138, 25}, 0, 0},
      {"off on both axes: the parent is off, not the child", {13, 125, 162, 34}, {4, 124, 162, 34}, 0, 0},
      {"far away: scrolled content, not a lost offset", {0, 100, 400, 300}, {0, -400, 400, 300}, 0, 0},
      {"no place", {57, 75, 1485, 1075}, kNoPlace, 0, 0},
  };
  for (const auto& c : cases) {
    const WindowOrigin shift = lostOffset(c.parent, c.child);
    EXPECT_EQ(shift.x, c.dx) << c.what;
    EXPECT_EQ(shift.y, c.dy) << c.what;
  }
}

// A stand-in zenity first on PATH that shows what it was given and answers as told.
class ZenityPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
  void fakeZenity(const std::string& body) {
    const auto path = dir_ / "zenity";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  [[nodiscard]] std::string argsSeen() const { return readText(dir_ / "args"); }

  TempFolder folder_;
  const std::filesystem::path dir_ = folder_.path();
  std::string oldPath_;
};

TEST_F(ZenityPromptTest, AsksWithTheCaptionAndPromptAsSeparateArguments) {
  fakeZenity("for a in \"$@\"; do echo \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
             "printf 'two words\\n'");
  ZenityPrompt prompt;
  EXPECT_EQ(prompt.ask("Ingrese texto", "SetValue"), "two words");
  EXPECT_EQ(argsSeen(), "--entry\n--title=SetValue\n--text=Ingrese texto\n");
}

TEST_F(ZenityPromptTest, AnswersAndCancels) {
  const struct {
    const char* script;
    std::optional<std::string> expected;
  } cases[] = {
      {"printf 'abc\\n'", "abc"},
      {"printf 'abc\\n\\n'", "abc\n"},    // only the one newline zenity adds is dropped
      {"printf ''", ""},                  // OK with an empty entry
      {"printf ' x '", " x "},            // no newline at all
      {"printf 'typed\\n'; exit 1", std::nullopt},  // cancel
      {"exit 5", std::nullopt},           // zenity's own failure
      {"kill -9 $$", std::nullopt},       // killed
  };
  ZenityPrompt prompt;
  for (const auto& c : cases) {
    fakeZenity(c.script);
    EXPECT_EQ(prompt.ask("p", "c"), c.expected) << c.script;
  }
}

TEST_F(ZenityPromptTest, MissingZenityIsACancel) {
  setenv("PATH", dir_.c_str(), 1);  // no zenity there
  ZenityPrompt prompt;
  EXPECT_EQ(prompt.ask("p", "c"), std::nullopt);
}

TEST_F(ZenityPromptTest, ChildSeesNoDescriptorOfOurs) {
  fakeZenity("ls /proc/self/fd");
  int extra = dup(1);  // a descriptor without close-on-exec
  auto result = runChild({"zenity"});
  close(extra);
  ASSERT_TRUE(result);
  // 0, 1, 2 and the one ls opens to read the directory.
  EXPECT_EQ(result->output, "0\n1\n2\n3\n");
}

// On a hook's thread the prompt keeps the hook's events flowing, and gives up when the
// hook stops.
TEST_F(ZenityPromptTest, DispatchesHookEventsWhileOpenAndEndsWhenTheHookStops) {
  fakeZenity("trap 'exit 0' TERM; sleep 30 & wait");  // a user who never answers
  const int ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<int> dispatched = 0;
  NestedDispatch nested{ready, stop, [&] {
                          std::uint64_t n = 0;
                          (void)!read(ready, &n, sizeof n);
                          if (++dispatched == 2) {
                            const std::uint64_t one = 1;
                            (void)!write(stop, &one, sizeof one);
                          }
                        }};
  std::thread events([&] {
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::uint64_t one = 1;
      (void)!write(ready, &one, sizeof one);
    }
  });
  setCurrentNestedDispatch(&nested);
  ZenityPrompt prompt;
  const auto answer = prompt.ask("p", "c");
  setCurrentNestedDispatch(nullptr);
  events.join();
  close(ready);
  close(stop);
  EXPECT_EQ(dispatched, 2);
  EXPECT_EQ(answer, std::nullopt);  // even though the stopped dialog exited with 0
}

}  // namespace
}  // namespace rec
