// UiaDesktop, every operation, over the UI Automation double registered in-process, and
// getElementData end to end over it. Wine has no UI Automation client of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/element_capture.h"
#include "capture/element_description.h"
#include "platform/windows/hung_processes.h"
#include "platform/windows/outline_window.h"
#include "platform/windows/process_integrity.h"
#include "platform/windows/uia_desktop.h"
#include "platform/windows/wide_text.h"
#include "recording/capture_modes.h"
#include "recording/selector_check.h"
#include "tests/support/capturing_console.h"
#include "tests/support/null_platform.h"
#include "tests/windows/scripted_uia_tree.h"
#include "tests/windows/test_window.h"

namespace rec {
namespace {

using test::Call;
using test::ElementValues;
using test::ScriptedUiaTree;
using Node = test::DoubleTree::Node;

constexpr HRESULT timedOut = static_cast<HRESULT>(0x80131505L);

std::string ownExecutable() {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  return fromWide(std::wstring_view(own, length));
}

// The member, or null where the object lacks it (a degraded capture does): a const
// Json's operator[] has nothing to give for a missing key and reads out of bounds.
const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

std::intptr_t handleOf(HWND window) { return reinterpret_cast<std::intptr_t>(window); }

// The desktop, a window of ours, a container that only the raw view shows (as WPF
// templates and Chromium's generic containers are) and a windowless button in it.
struct Scene {
  std::shared_ptr<ScriptedUiaTree> tree = std::make_shared<ScriptedUiaTree>();
  Node desktop, window, container, button, label;

  explicit Scene(HWND realWindow) {
    const int pid = static_cast<int>(GetCurrentProcessId());
    desktop = tree->add({L"Desktop", L"#32769", L"", UIA_PaneControlTypeId, handleOf(GetDesktopWindow()),
                         RECT{0, 0, 1280, 1024}, pid, true});
    window = tree->add({L"Recorder test app", L"RecorderTestApp", L"", UIA_WindowControlTypeId,
                        handleOf(realWindow), RECT{40, 40, 240, 160}, pid, true},
                       desktop);
    container = tree->add({L"", L"Chrome_RenderWidgetHostHWND", L"", UIA_GroupControlTypeId, 0,
                           RECT{45, 60, 235, 155}, pid, false},
                          window);
    button = tree->add({L"Press me", L"", L"press_button", UIA_ButtonControlTypeId, 0,
                        RECT{50, 70, 160, 92}, pid, true},
                       container);
    label = tree->add({L"two\nlines", L"Static", L"", UIA_TextControlTypeId, 0, RECT{50, 100, 160, 120}, pid, true},
                      window);
    tree->pointAt(button);
  }
};

// Each case runs inside a COM apartment with the double registered, and ends with every
// object of the double released.
class UiaOverDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    startCase();
  }
  void TearDown() override {
    endCase("");
    CoUninitialize();
  }
  static void startCase() {
    // A case's time-out starts a cool-down of this process's windows: each case starts afresh.
    hungProcesses().clear();
    std::lock_guard lock(test::doubleLog().mutex);
    test::doubleLog().connectionTimeout = test::doubleLog().transactionTimeout = 0;
    test::doubleLog().hangTimeouts.clear();
  }
  static void endCase(const std::string& what) {
    EXPECT_EQ(test::liveDoubleObjects(), 0) << what << ": a reference of the double was leaked";
  }

  static std::vector<DWORD> hangTimeouts() {
    std::lock_guard lock(test::doubleLog().mutex);
    return test::doubleLog().hangTimeouts;
  }
};

TEST_F(UiaOverDouble, ConnectsThroughCUIAutomation8WithTimeOutsElseTheOlderClass) {
  struct Case {
    const char* what;
    bool registered, withEight;
    DWORD timeouts;  // as the double saw them set; 0: never set
    const char* error;
  };
  const Case cases[] = {
      {"both classes", true, true, 2000, nullptr},
      {"only CUIAutomation (before Windows 8)", true, false, 0, nullptr},
      {"no UI Automation at all", false, false, 0, "CoCreateInstance(CUIAutomation) failed: 0x80040154"},
  };
  test::TestWindow window(RECT{40, 40, 240, 160});
  for (const auto& c : cases) {
    startCase();
    {
      Scene scene(window.handle());
      std::optional<test::RegisteredDouble> registered;
      if (c.registered) registered.emplace(scene.tree, c.withEight);
      UiaDesktop desktop;
      try {
        desktop.connect();
        EXPECT_EQ(c.error, nullptr) << c.what;
        EXPECT_EQ(desktop.name(desktop.elementUnderPointer()), "Press me") << c.what;
      } catch (const PlatformError& e) {
        ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      }
      EXPECT_EQ(test::doubleLog().connectionTimeout, c.timeouts) << c.what;
      EXPECT_EQ(test::doubleLog().transactionTimeout, c.timeouts) << c.what;
    }
    endCase(c.what);
  }
}

// The double's own cache rules, straight through COM: what the recorder relies on.
TEST_F(UiaOverDouble, CachesOnlyWhatWasAskedForOfElementsInsideTheFilter) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  Scene scene(window.handle());
  test::RegisteredDouble registered(scene.tree);
  ComPtr<IUIAutomation> automation;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&automation))));
  ComPtr<IUIAutomation2> timed;
  EXPECT_FALSE(SUCCEEDED(automation.As(&timed))) << "the older class has no time-outs";
  ComPtr<IUIAutomationCacheRequest> request;
  ASSERT_TRUE(SUCCEEDED(automation->CreateCacheRequest(&request)));
  ASSERT_TRUE(SUCCEEDED(request->AddProperty(UIA_NamePropertyId)));
  // UI Automation refuses to cache upwards.
  for (const TreeScope upwards : {TreeScope_Parent, TreeScope_Ancestors})
    EXPECT_EQ(request->put_TreeScope(static_cast<TreeScope>(TreeScope_Element | upwards)), E_INVALIDARG);
  ComPtr<IUIAutomationCondition> raw;
  ASSERT_TRUE(SUCCEEDED(automation->get_RawViewCondition(&raw)));

  struct Case {
    const char* what;
    Node node;
    bool rawFilter;
    HRESULT name, className;
  };
  const Case cases[] = {
      {"control view, asked", scene.button, false, S_OK, E_INVALIDARG},
      {"control view, outside it", scene.container, false, E_INVALIDARG, E_INVALIDARG},
      {"raw view, outside the control view", scene.container, true, S_OK, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    if (c.rawFilter) {
      ASSERT_TRUE(SUCCEEDED(request->put_TreeFilter(raw.Get())));
    }
    scene.tree->pointAt(c.node);
    ComPtr<IUIAutomationElement> element;
    ASSERT_TRUE(SUCCEEDED(automation->ElementFromPointBuildCache(POINT{0, 0}, request.Get(), &element)));
    Bstr text;
    EXPECT_EQ(element->get_CachedName(text.out()), c.name) << c.what;
    EXPECT_EQ(element->get_CachedClassName(text.out()), c.className) << c.what;
  }
}

TEST_F(UiaOverDouble, AnswersEveryOperation) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  Scene scene(window.handle());
  test::RegisteredDouble registered(scene.tree);
  UiaDesktop desktop;
  desktop.connect();
  const AutomationElement button = desktop.elementUnderPointer();
  ASSERT_TRUE(button);
  scene.tree->pointAt(scene.label);
  const AutomationElement label = desktop.elementUnderPointer();

  // Up the raw view, with everything cached on the way: the container outside the
  // control view too.
  std::vector<std::string> names;
  std::vector<AutomationElement> chain;
  for (AutomationElement p = button; p; p = desktop.parentElement(p)) {
    chain.push_back(p);
    names.push_back(desktop.controlTypeName(p) + " " + desktop.className(p) + " \"" + desktop.name(p) + "\"");
  }
  const std::vector<std::string> expected = {"Button  \"Press me\"", "Group Chrome_RenderWidgetHostHWND \"\"",
                                             "Window RecorderTestApp \"Recorder test app\"",
                                             "Pane #32769 \"Desktop\""};
  EXPECT_EQ(names, expected);

  const std::string windowHandle = std::to_string(handleOf(window.handle()));
  struct Case {
    const char* operation;
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"automationId", [&] { return desktop.automationId(button); }, "press_button"},
      {"searchDepth", [&] { return std::to_string(desktop.searchDepth(button)); }, "1"},
      {"nativeWindowHandle, windowless", [&] { return std::to_string(desktop.nativeWindowHandle(button)); }, "0"},
      {"nativeWindowHandle, a window", [&] { return std::to_string(desktop.nativeWindowHandle(chain[2])); },
       windowHandle},
      {"boundingRectangle", [&] { return desktop.boundingRectangle(button); }, "(50, 70, 160, 92)"},
      {"elementHandle: the nearest window's", [&] { return desktop.elementHandle(button, 0); }, windowHandle},
      {"the description the capture makes of it",
       [&] { return elementDescription(desktop, label); },
       "Text, class Static, automation id , rectangle (50, 100, 160, 120), name two lines, handle 0"},
      {"getExecutable", [&] { return desktop.getExecutable(button); }, ownExecutable()},
      {"isSameElement, one element", [&] { return std::to_string(desktop.isSameElement(button, chain[0])); }, "1"},
      {"isSameElement, two", [&] { return std::to_string(desktop.isSameElement(button, label)); }, "0"},
      {"isSameElement, a fresh copy",
       [&] {
         scene.tree->pointAt(scene.button);
         return std::to_string(desktop.isSameElement(button, desktop.elementUnderPointer()));
       },
       "1"},
      {"elementExists", [&] { return std::to_string(desktop.elementExists(button)); }, "1"},
      {"focusElement: its window, then the element", [&] { return std::to_string(desktop.focusElement(button)); },
       "1"},
      {"focusElement's element", [&] { return std::to_string(scene.tree->focused == std::vector<Node>{scene.button}); },
       "1"},
      {"focusElement of a window: no provider call",
       [&] { return std::to_string(desktop.focusElement(chain[2]) && scene.tree->focused.size() == 1); }, "1"},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(c.run(), c.expected) << c.operation;
    } catch (const PlatformError& e) {
      ADD_FAILURE() << c.operation << ": " << e.what();
    }
  }

  // The image and the outline come from the element's rectangle on the real screen.
  const Image image = desktop.captureElementImage(button);
  EXPECT_GT(image.width, 0);
  EXPECT_GT(image.height, 0);
  EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
  desktop.drawOutline(button);
  EXPECT_TRUE(test::waitFor([] { return FindWindowW(outlineWindowClass, nullptr) != nullptr; }));

  // The root has no parent; an element whose application went away is gone.
  EXPECT_EQ(desktop.parentElement(chain.back()), nullptr);
  scene.tree->remove(scene.button);
  EXPECT_FALSE(desktop.elementExists(button));
}

enum class Outcome { gone, error, timeout };

TEST_F(UiaOverDouble, EachFailureEndsAsGoneAsAnErrorWithItsTextOrAsATimeOut) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  struct Case {
    const char* operation;
    Call call;
    HRESULT code;
    Outcome outcome;
    const char* text;  // the start of the error's text
  };
  const Case cases[] = {
      {"elementUnderPointer", Call::elementFromPoint, test::elementNotAvailable, Outcome::error,
       "IUIAutomation::ElementFromPoint failed: 0x80040201 UIA_E_ELEMENTNOTAVAILABLE"},
      {"elementUnderPointer", Call::buildCache, E_ACCESSDENIED, Outcome::error,
       "IUIAutomation::ElementFromPoint failed: 0x80070005"},
      {"elementUnderPointer", Call::buildCache, test::hangs, Outcome::timeout,
       "IUIAutomation::ElementFromPoint failed: 0x80131505 UIA_E_TIMEOUT"},
      {"isSameElement", Call::compare, RPC_E_DISCONNECTED, Outcome::error,
       "IUIAutomation::CompareElements failed: 0x80010108 RPC_E_DISCONNECTED"},
      {"isSameElement", Call::compare, test::hangs, Outcome::timeout,
       "IUIAutomation::CompareElements failed: 0x80131505 UIA_E_TIMEOUT"},
      {"parentElement", Call::parent, HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), Outcome::error,
       "IUIAutomationTreeWalker::GetParentElement failed: 0x80070578 ERROR_INVALID_WINDOW_HANDLE"},
      {"parentElement", Call::parent, test::hangs, Outcome::timeout,
       "IUIAutomationTreeWalker::GetParentElement failed: 0x80131505 UIA_E_TIMEOUT"},
      {"elementExists", Call::currentRead, test::elementNotAvailable, Outcome::gone, nullptr},
      {"elementExists", Call::currentRead, RPC_E_DISCONNECTED, Outcome::gone, nullptr},
      {"elementExists", Call::currentRead, E_ACCESSDENIED, Outcome::error,
       "IUIAutomationElement::get_CurrentProcessId failed: 0x80070005"},
      {"elementExists", Call::currentRead, test::hangs, Outcome::timeout, nullptr},
      {"drawOutline", Call::currentRead, test::hangs, Outcome::timeout,
       "IUIAutomationElement::get_CurrentBoundingRectangle failed: 0x80131505 UIA_E_TIMEOUT"},
      {"focusElement", Call::setFocus, E_ACCESSDENIED, Outcome::gone, nullptr},  // not focused
  };
  for (const auto& c : cases) {
    startCase();
    std::string what = c.operation;
    {
      Scene scene(window.handle());
      test::RegisteredDouble registered(scene.tree);
      UiaDesktop desktop;
      desktop.connect();
      const AutomationElement button = desktop.elementUnderPointer();
      scene.tree->fail(c.call, 0, c.code);
      what += " with " + std::string(c.text ? c.text : "no error");
      std::optional<bool> answer;
      try {
        const std::string op = c.operation;
        if (op == "elementUnderPointer") answer = desktop.elementUnderPointer() != nullptr;
        if (op == "isSameElement") answer = desktop.isSameElement(button, desktop.parentElement(button));
        if (op == "parentElement") answer = desktop.parentElement(button) != nullptr;
        if (op == "elementExists") answer = desktop.elementExists(button);
        if (op == "focusElement") answer = desktop.focusElement(button);
        if (op == "drawOutline") {
          desktop.drawOutline(button);
          answer = true;
        }
        EXPECT_TRUE(c.text == nullptr) << what << ": no error";
        EXPECT_EQ(answer, std::optional<bool>(false)) << what;
      } catch (const PlatformError& e) {
        ASSERT_TRUE(c.text != nullptr) << what << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        // Told apart from other failures, so that a hung application never ends start-up.
        EXPECT_EQ(dynamic_cast<const ApplicationNotAnswering*>(&e) != nullptr, c.outcome == Outcome::timeout)
            << what;
      }
      // A hung application holds a call up for the time-out at most: 2 s, and for the
      // existence check no longer than its own wait.
      const auto hangs = hangTimeouts();
      EXPECT_EQ(hangs.empty(), c.outcome != Outcome::timeout) << what;
      const DWORD bound = std::string(c.operation) == "elementExists" ? 1000 : UiaDesktop::automationTimeoutMs;
      for (const DWORD timeout : hangs) EXPECT_LE(timeout, bound) << what;
      EXPECT_EQ(test::doubleLog().transactionTimeout, UiaDesktop::automationTimeoutMs) << what << ": not put back";
    }
    endCase(what);
  }
}

// Once ElementFromPoint timed out over a window, its process cools down: the next polls
// answer at once that the application does not answer, without a call that waits, and
// after the cool-down it is asked again.
TEST_F(UiaOverDouble, APointerOverAHungApplicationIsNotAskedAgainWhileItCoolsDown) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  ASSERT_TRUE(SetCursorPos(140, 100));
  EXPECT_TRUE(test::waitFor([] {
    POINT at{};
    return GetCursorPos(&at) && at.x == 140 && at.y == 100;
  })) << "the pointer did not move onto the window";
  {
    Scene scene(window.handle());
    test::RegisteredDouble registered(scene.tree);
    UiaDesktop desktop;
    desktop.connect();
    ASSERT_NE(desktop.elementUnderPointer(), nullptr);
    ASSERT_NE(processAtPoint(POINT{140, 100}), "") << "no window under the pointer";
    scene.tree->fail(Call::buildCache, 0, test::hangs);
    EXPECT_THROW((void)desktop.elementUnderPointer(), ApplicationNotAnswering);
    EXPECT_FALSE(hangTimeouts().empty()) << "the first call did not wait";
    {
      std::lock_guard lock(test::doubleLog().mutex);
      test::doubleLog().hangTimeouts.clear();
    }
    for (int poll = 0; poll < 3; ++poll) {
      try {
        (void)desktop.elementUnderPointer();
        ADD_FAILURE() << "poll " << poll << " answered";
      } catch (const ApplicationNotAnswering& e) {
        EXPECT_STREQ(e.what(), kApplicationNotAnswering);
      }
    }
    EXPECT_TRUE(hangTimeouts().empty()) << "a call waited during the cool-down";
    // Its cool-down over (here: forgotten), it is asked again and answers.
    scene.tree->fail(Call::buildCache, 0, S_OK);
    hungProcesses().clear();
    EXPECT_NE(desktop.elementUnderPointer(), nullptr);
  }
  endCase("cool-down");
}

// Current reads block until released: an application that hangs longer than any bound.
class BlockingTree : public ScriptedUiaTree {
 public:
  BlockingTree() : released(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~BlockingTree() override { CloseHandle(released); }
  HRESULT injected(Call call, Node node) override {
    if (call == Call::currentRead && blocking) WaitForSingleObject(released, INFINITE);
    return ScriptedUiaTree::injected(call, node);
  }
  const HANDLE released;
  std::atomic<bool> blocking{false};
};

TEST_F(UiaOverDouble, TheElementCheckStopsWaitingWithoutIUIAutomation2) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  {
    auto tree = std::make_shared<BlockingTree>();
    const int pid = static_cast<int>(GetCurrentProcessId());
    const Node root = tree->add({L"Desktop", L"#32769", L"", UIA_PaneControlTypeId, handleOf(GetDesktopWindow()),
                                 RECT{0, 0, 1280, 1024}, pid, true});
    tree->pointAt(tree->add({L"Recorder test app", L"RecorderTestApp", L"", UIA_WindowControlTypeId,
                             handleOf(window.handle()), RECT{40, 40, 240, 160}, pid, true},
                            root));
    test::RegisteredDouble registered(tree, /*withEight=*/false);
    // Ends the hang in any case, so that a check that waits for it fails instead of hanging.
    const HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread releaser([&] {
      WaitForSingleObject(finished, 10000);
      SetEvent(tree->released);
    });
    {
      UiaDesktop desktop;
      desktop.connect();
      const AutomationElement element = desktop.elementUnderPointer();
      EXPECT_TRUE(desktop.elementExists(element));
      tree->blocking = true;
      EXPECT_FALSE(desktop.elementExists(element));
      EXPECT_EQ(WaitForSingleObject(tree->released, 0), WAIT_TIMEOUT) << "the check waited for the hung read";
      SetEvent(finished);
      releaser.join();
      tree->blocking = false;
      EXPECT_TRUE(desktop.elementExists(element));
    }
    CloseHandle(finished);
  }
  endCase("");
}

TEST_F(UiaOverDouble, ListsTheChildrenPastOneWhoseApplicationHangs) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  {
    Scene scene(window.handle());
    const int pid = static_cast<int>(GetCurrentProcessId());
    (void)scene.tree->add({L"Answers", L"RecorderTestApp", L"", UIA_WindowControlTypeId, 0,
                                        RECT{300, 40, 400, 160}, pid, true},
                                       scene.desktop);
    test::RegisteredDouble registered(scene.tree);
    UiaDesktop desktop;
    desktop.connect();
    const AutomationElement root = desktop.parentElement(desktop.parentElement(desktop.parentElement(
        desktop.elementUnderPointer())));
    ASSERT_TRUE(root);
    EXPECT_EQ(desktop.name(root), "Desktop");
    scene.tree->fail(Call::buildCache, scene.window, test::hangs);
    // The hung window's element has nothing cached: its reads fail alone.
    const std::vector<AutomationElement> children = desktop.childElements(root);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_THROW((void)desktop.name(children[0]), PlatformError);
    EXPECT_EQ(desktop.name(children[1]), "Answers");
    EXPECT_TRUE(desktop.isSameElement(children[1], desktop.childElements(root)[1]));
  }
  endCase("");
}

// A child that closes or is hidden while the children are listed (a tooltip goes at any
// time, the live frame hides when its time is up): the listing starts once more and
// gives those still there, instead of failing the search or ending at that child, which
// would leave the windows behind it unsearched and the search taken for complete.
TEST_F(UiaOverDouble, ListsTheChildrenAgainWhenOneClosesMeanwhile) {
  class GoingTree : public ScriptedUiaTree {
   public:
    Node going = 0;
    bool hides = false;
    HRESULT injected(Call call, Node node) override {
      if (call == Call::buildCache && node == going) {
        going = 0;
        hides ? hide(node) : remove(node);
      }
      return ScriptedUiaTree::injected(call, node);
    }
  };
  for (const bool hides : {false, true}) {
    SCOPED_TRACE(hides ? "hidden" : "closed");
    {
      auto tree = std::make_shared<GoingTree>();
      const int pid = static_cast<int>(GetCurrentProcessId());
      const Node root = tree->add({L"Desktop", L"#32769", L"", UIA_PaneControlTypeId, handleOf(GetDesktopWindow()),
                                   RECT{0, 0, 1280, 1024}, pid, true});
      const auto window = [&](const wchar_t* name) {
        return tree->add(
            {name, L"RecorderTestApp", L"", UIA_WindowControlTypeId, 0, RECT{40, 40, 240, 160}, pid, true}, root);
      };
      tree->pointAt(window(L"First"));
      tree->going = window(L"Tooltip");
      tree->hides = hides;
      (void)window(L"Last");
      test::RegisteredDouble registered(tree);
      UiaDesktop desktop;
      desktop.connect();
      const AutomationElement top = desktop.parentElement(desktop.elementUnderPointer());
      ASSERT_TRUE(top);
      std::vector<std::string> names;
      for (const AutomationElement& child : desktop.childElements(top)) names.push_back(desktop.name(child));
      EXPECT_EQ(names, (std::vector<std::string>{"First", "Last"}));
    }
    endCase("");
  }
}

// COM's disconnection codes from a call that only the automation object answers: its
// process has ended (the stand-in out of process shows it under Wine). The capture says
// UI Automation is gone, its elements are gone, and a capture once it answers again
// makes a new one. The same codes for the element alone are that capture's failure.
TEST_F(UiaOverDouble, SaysUiAutomationIsGoneWhenItsProcessEndedAndMakesItAgain) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  {
    Scene scene(window.handle());
    test::RegisteredDouble registered(scene.tree);
    UiaDesktop desktop;
    desktop.connect();
    const AutomationElement before = desktop.elementUnderPointer();
    ASSERT_TRUE(before);
    const auto lost = [&desktop]() -> std::string {
      try {
        (void)desktop.elementUnderPointer();
        return "answered";
      } catch (const DesktopConnectionLost& e) {
        EXPECT_EQ(e.back(), UiaDesktop::automationBackText);
        return e.what();
      } catch (const PlatformError& e) {
        return std::string("failed: ") + e.what();
      }
    };
    scene.tree->fail(Call::elementFromPoint, 0, RPC_E_DISCONNECTED);
    EXPECT_EQ(lost().rfind("failed: IUIAutomation::ElementFromPoint failed: 0x80010108", 0), 0u);
    scene.tree->fail(Call::automation, 0, RPC_E_DISCONNECTED);
    EXPECT_EQ(lost(), UiaDesktop::automationGoneText);
    EXPECT_FALSE(desktop.elementExists(before));
    // A new one is made at each capture, and fails while the old process's answer stands.
    EXPECT_EQ(lost(), UiaDesktop::automationGoneText);
    scene.tree->fail(Call::automation, 0, S_OK);
    scene.tree->fail(Call::elementFromPoint, 0, S_OK);
    const AutomationElement after = desktop.elementUnderPointer();
    ASSERT_TRUE(after);
    EXPECT_EQ(desktop.name(after), "Press me");
  }
  endCase("");
}

// The loss seen by a route other than the pointer's (a walk that fails with COM's
// disconnection codes while the automation object does too): every route then says UI
// Automation is gone, what came through it is gone (not focused, does not exist), and
// the first route that can make a new object makes it, once, for every route after.
TEST_F(UiaOverDouble, UiAutomationIsGoneForEveryRouteUntilAnyRouteMakesItAgain) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  {
    Scene scene(window.handle());
    test::RegisteredDouble registered(scene.tree);
    UiaDesktop desktop;
    desktop.connect();
    const AutomationElement before = desktop.elementUnderPointer();
    ASSERT_TRUE(before);
    const AutomationElement container = desktop.parentElement(before);
    ASSERT_TRUE(container);
    const auto outcome = [](const std::function<void()>& call) -> std::string {
      try {
        call();
        return "answered";
      } catch (const DesktopConnectionLost& e) {
        EXPECT_EQ(e.back(), UiaDesktop::automationBackText);
        return e.what();
      } catch (const PlatformError& e) {
        return std::string("failed: ") + e.what();
      }
    };
    scene.tree->fail(Call::parent, scene.button, RPC_E_DISCONNECTED);
    EXPECT_EQ(outcome([&] { (void)desktop.parentElement(before); })
                  .rfind("failed: IUIAutomationTreeWalker::GetParentElement failed: 0x80010108", 0),
              0u)
        << "the element's own disconnection, the automation object answering";
    scene.tree->fail(Call::automation, 0, RPC_E_DISCONNECTED);
    EXPECT_EQ(outcome([&] { (void)desktop.parentElement(before); }), UiaDesktop::automationGoneText);
    const std::pair<const char*, std::function<void()>> routes[] = {
        {"the pointer", [&] { (void)desktop.elementUnderPointer(); }},
        {"children", [&] { (void)desktop.childElements(container); }},
        {"parent", [&] { (void)desktop.parentElement(container); }},
        {"comparison", [&] { (void)desktop.isSameElement(before, container); }},
        {"name", [&] { (void)desktop.name(before); }},
        {"rectangle", [&] { (void)desktop.boundingRectangle(before); }},
        {"outline", [&] { desktop.drawOutline(before); }},
        {"executable", [&] { (void)desktop.getExecutable(before); }},
        {"selection", [&] { desktop.selectItem(container, "Press me"); }},
    };
    for (const auto& [what, call] : routes) EXPECT_EQ(outcome(call), UiaDesktop::automationGoneText) << what;
    EXPECT_FALSE(desktop.elementExists(before));
    EXPECT_FALSE(desktop.focusElement(before));

    // A listing makes the new object; the pointer's capture after it uses that one.
    scene.tree->fail(Call::automation, 0, S_OK);
    scene.tree->fail(Call::parent, scene.button, S_OK);
    const std::vector<AutomationElement> children = desktop.childElements(container);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(desktop.elementExists(children[0])) << "found through the new object";
    EXPECT_FALSE(desktop.elementExists(before)) << "of the object that has gone";
    EXPECT_FALSE(desktop.focusElement(before));
    {
      std::lock_guard lock(test::doubleLog().mutex);
      EXPECT_EQ(test::doubleLog().connectionTimeout, UiaDesktop::automationTimeoutMs);
      test::doubleLog().connectionTimeout = 0;
    }
    const AutomationElement after = desktop.elementUnderPointer();
    ASSERT_TRUE(after);
    EXPECT_TRUE(desktop.elementExists(after));
    EXPECT_TRUE(desktop.isSameElement(after, children[0]));
    std::lock_guard lock(test::doubleLog().mutex);
    EXPECT_EQ(test::doubleLog().connectionTimeout, 0u) << "a second automation object was made";
  }
  endCase("");
}

// The selector search's listing of children is guarded by the same cool-down as the
// pointer: while a process with a window among the children cools down, each child's
// cache gets the short bound, so that its windows are listed unreadable at once instead
// of each after the full time-out. A first time-out starts the cool-down of the process
// whose window does not answer.
TEST_F(UiaOverDouble, ChildWindowsOfAProcessInItsCoolDownAreListedUnreadableAtOnce) {
  struct Case {
    const char* what;
    bool coolingBefore;
    std::vector<DWORD> bounds;  // the transaction time-out in force at each hang
  };
  const DWORD full = UiaDesktop::automationTimeoutMs;
  const DWORD cut = UiaDesktop::coolingChildTimeoutMs;
  const Case cases[] = {
      {"cooling down before the listing", true, {cut, cut}},
      {"its first time-out starts the cool-down", false, {full, cut}},
  };
  const std::string ours = std::to_string(GetCurrentProcessId());
  for (const Case& c : cases) {
    startCase();
    test::TestWindow window(RECT{40, 40, 240, 160});
    {
      Scene scene(window.handle());
      const int pid = static_cast<int>(GetCurrentProcessId());
      const Node second = scene.tree->add({L"Second", L"RecorderTestApp", L"", UIA_WindowControlTypeId, 0,
                                           RECT{300, 40, 400, 160}, pid, true},
                                          scene.desktop);
      (void)scene.tree->add({L"Answers", L"RecorderTestApp", L"", UIA_WindowControlTypeId, 0,
                             RECT{500, 40, 600, 160}, pid, true},
                            scene.desktop);
      test::RegisteredDouble registered(scene.tree);
      UiaDesktop desktop;
      desktop.connect();
      const AutomationElement root = desktop.parentElement(desktop.parentElement(desktop.parentElement(
          desktop.elementUnderPointer())));
      ASSERT_TRUE(root) << c.what;
      // The windows of our process hang: the double's and the real one's thread.
      scene.tree->fail(Call::buildCache, scene.window, test::hangs);
      scene.tree->fail(Call::buildCache, second, test::hangs);
      window.hang();
      if (c.coolingBefore) hungProcesses().timedOut(ours);
      const std::vector<AutomationElement> children = desktop.childElements(root);
      window.resume();
      ASSERT_EQ(children.size(), 3u) << c.what;
      EXPECT_THROW((void)desktop.name(children[0]), PlatformError) << c.what;
      EXPECT_THROW((void)desktop.name(children[1]), PlatformError) << c.what;
      EXPECT_EQ(desktop.name(children[2]), "Answers") << c.what;
      EXPECT_EQ(hangTimeouts(), c.bounds) << c.what;
      EXPECT_TRUE(hungProcesses().coolingDown(ours)) << c.what;
      std::lock_guard lock(test::doubleLog().mutex);
      EXPECT_EQ(test::doubleLog().transactionTimeout, full) << c.what << ": the full bound was not put back";
    }
    endCase(c.what);
  }
}

TEST_F(UiaOverDouble, AWindowAboveOurIntegrityLevelIsNoElementAndSaysWhy) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  {
    Scene scene(window.handle());
    constexpr int elevated = 4242;
    const Node admin = scene.tree->add({L"Administrator: regedit", L"RegEdit_RegEdit", L"", UIA_WindowControlTypeId, 0,
                                        RECT{300, 40, 500, 160}, elevated, true},
                                       scene.desktop);
    test::RegisteredDouble registered(scene.tree);
    UiaDesktop desktop;
    desktop.connect();
    // Wine runs every process at one level: the levels as Windows would give them.
    desktop.setIntegrityLevels([](DWORD processId) -> std::optional<DWORD> {
      return processId == elevated ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID;
    });
    RecorderState state;
    CancellingPrompt prompt;
    CapturingConsole console;
    AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};
    getElementData(app);
    ASSERT_EQ(state.status_.value().value("status", ""), "ready");

    scene.tree->pointAt(admin);
    EXPECT_EQ(desktop.elementUnderPointer(), nullptr);
    EXPECT_EQ(desktop.noElementReason(), UiaDesktop::elevatedWindowText);
    getElementData(app);
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().back(),
              std::string("eeror no element under the pointer: ") + UiaDesktop::elevatedWindowText);
    // A press there records nothing, though the record of the button is still current.
    state.is_get_data = true;
    on_click(app, 400, 100, MouseButton::left, true);
    EXPECT_TRUE(state.clicks.empty());
    EXPECT_TRUE(state.is_get_data) << "the mode is still armed";

    scene.tree->pointAt(scene.button);
    EXPECT_NE(desktop.elementUnderPointer(), nullptr);
    EXPECT_EQ(desktop.noElementReason(), "");
    state.element_control = nullptr;
    state.connect_object = nullptr;
  }
  DeleteFileW(L"a.png");
  endCase("");
}

TEST(ProcessIntegrity, IsReadForOurselvesAndNoneForNoProcess) {
  const std::optional<DWORD> own = processIntegrityLevel(GetCurrentProcessId());
  ASSERT_TRUE(own);
  EXPECT_GE(*own, static_cast<DWORD>(SECURITY_MANDATORY_LOW_RID));
  EXPECT_FALSE(processIntegrityLevel(0xFFFFFFF0));
}

TEST_F(UiaOverDouble, CapturesTheElementUnderThePointerEndToEnd) {
  test::TestWindow window(RECT{40, 40, 240, 160});
  Scene scene(window.handle());
  test::RegisteredDouble registered(scene.tree);
  {
    UiaDesktop desktop;
    desktop.connect();
    RecorderState state;
    CancellingPrompt prompt;
    CapturingConsole console;
    AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};

    getElementData(app);
    const Json record = state.status_;
    ASSERT_EQ(record.value("status", ""), "ready") << (console.lines().empty() ? "" : console.lines().back());
    const Json& control = member(record, "control");
    EXPECT_EQ(member(control, "ctrlid"), "press_button");
    EXPECT_EQ(member(control, "name"), "Press me");
    EXPECT_EQ(member(control, "rec"), "(50, 70, 160, 92)");
    EXPECT_EQ(member(control, "handle"), std::to_string(handleOf(window.handle())));
    EXPECT_FALSE(member(control, "capture").get<std::string>().empty()) << "no thumbnail";
    EXPECT_EQ(member(member(record, "app"), "title"), "Recorder test app");
    EXPECT_EQ(member(member(record, "app"), "path"), ownExecutable());
    // Below the window: the raw-view container, then the button.
    const Json& parents = member(record, "parent");
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(member(parents[0], "cls"), "Chrome_RenderWidgetHostHWND");
    EXPECT_EQ(member(parents[1], "ctrltype"), "Button");
    EXPECT_EQ(member(member(record, "element"), "name"), "Desktop");
    EXPECT_EQ(state.element_control->size(), 4u);

    // The same element again: no new record.
    getElementData(app);
    EXPECT_EQ(state.status_["id"], record["id"]);

    // A failing capture keeps the record and says why.
    scene.tree->pointAt(scene.label);
    scene.tree->fail(Call::parent, scene.label, test::elementNotAvailable);
    getElementData(app);
    EXPECT_EQ(state.status_["id"], record["id"]);
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().back().rfind("eeror IUIAutomationTreeWalker::GetParentElement failed: 0x80040201", 0), 0u)
        << console.lines().back();
  }
  DeleteFileW(L"a.png");
}

// The selector check through the raw view walker: each case captures its element with
// getElementData, changes the tree if it says so, and checks the capture's selector.
TEST_F(UiaOverDouble, ChecksSelectorsThroughTheRawViewWalker) {
  const int pid = static_cast<int>(GetCurrentProcessId());
  auto value = [pid](const wchar_t* name, const wchar_t* cls, CONTROLTYPEID type) {
    return ElementValues{name, cls, L"", type, 0, RECT{50, 70, 160, 92}, pid, true};
  };
  struct Case {
    const char* what;
    // Builds under the desktop; returns the element to capture.
    std::function<Node(ScriptedUiaTree&, Node)> build;
    std::function<void(ScriptedUiaTree&, Node)> after;
    std::size_t matches;
    std::optional<std::size_t> level;  // with its match count
    std::size_t levelMatches;
  };
  const std::vector<Case> cases = {
      {"unique",
       [&](ScriptedUiaTree& t, Node d) {
         Node w = t.add(value(L"Orders", L"OrdersForm", UIA_WindowControlTypeId), d);
         t.add(value(L"Cancel", L"Button", UIA_ButtonControlTypeId), w);
         return t.add(value(L"OK", L"Button", UIA_ButtonControlTypeId), w);
       },
       nullptr, 1, std::nullopt, 0},
      {"two unnamed siblings, one only in the raw view",
       [&](ScriptedUiaTree& t, Node d) {
         Node w = t.add(value(L"Orders", L"OrdersForm", UIA_WindowControlTypeId), d);
         ElementValues raw = value(L"", L"Edit", UIA_EditControlTypeId);
         raw.inControlView = false;
         t.add(raw, w);
         return t.add(value(L"", L"Edit", UIA_EditControlTypeId), w);
       },
       nullptr, 2, 2, 2},
      {"two windows of one title",
       [&](ScriptedUiaTree& t, Node d) {
         t.add(value(L"OK", L"Button", UIA_ButtonControlTypeId), t.add(value(L"Orders", L"OrdersForm", UIA_WindowControlTypeId), d));
         return t.add(value(L"OK", L"Button", UIA_ButtonControlTypeId), t.add(value(L"Orders", L"OrdersForm", UIA_WindowControlTypeId), d));
       },
       nullptr, 2, 1, 2},
      {"a renamed window",
       [&](ScriptedUiaTree& t, Node d) {
         return t.add(value(L"OK", L"Button", UIA_ButtonControlTypeId), t.add(value(L"Orders", L"OrdersForm", UIA_WindowControlTypeId), d));
       },
       [&](ScriptedUiaTree& t, Node ok) { t.change(ok - 1, value(L"Orders (2)", L"OrdersForm", UIA_WindowControlTypeId)); },
       0, 1, 0},
      {"a closed application",
       [&](ScriptedUiaTree& t, Node d) {
         return t.add(value(L"OK", L"Button", UIA_ButtonControlTypeId), t.add(value(L"Orders", L"OrdersForm", UIA_WindowControlTypeId), d));
       },
       [&](ScriptedUiaTree& t, Node ok) { t.remove(ok - 1); }, 0, 1, 0},
  };
  for (const Case& c : cases) {
    startCase();
    {
      auto tree = std::make_shared<ScriptedUiaTree>();
      const Node desktop = tree->add({L"Desktop", L"#32769", L"", UIA_PaneControlTypeId, handleOf(GetDesktopWindow()),
                                      RECT{0, 0, 1280, 1024}, pid, true});
      const Node target = c.build(*tree, desktop);
      tree->pointAt(target);
      test::RegisteredDouble registered(tree);
      UiaDesktop uia;
      uia.connect();
      RecorderState state;
      CancellingPrompt prompt;
      CapturingConsole console;
      AppContext app{state, uia, prompt, console, [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};
      getElementData(app);
      ASSERT_TRUE(state.element_control) << c.what << ": " << (console.lines().empty() ? "" : console.lines().back());
      const Json element = state.status_["element"];
      if (c.after) c.after(*tree, target);
      const SelectorHealth health = selectorHealth(uia, element, state.element_control);
      EXPECT_EQ(health.matches, c.matches) << c.what;
      EXPECT_EQ(health.recorded, c.matches > 0) << c.what;
      EXPECT_EQ(health.level, c.level) << c.what;
      EXPECT_EQ(health.levelMatches, c.levelMatches) << c.what;
      EXPECT_TRUE(health.complete) << c.what;
      state.element_control = nullptr;
      state.connect_object = nullptr;
    }
    DeleteFileW(L"a.png");
    endCase(c.what);
  }
}

}  // namespace
}  // namespace rec
