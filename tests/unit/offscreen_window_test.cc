// The off-screen window on the fake platform: what its widget's input sends
// to the browser, its redraw throttle, popups and the widget's end.
#include <gtest/gtest.h>

#include "offscreen/offscreen_window.h"
#include "platform/gl_widget.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/client_main_window.h"

namespace {

using fake::FakeBrowser;
using fake::FakeWindow;
using Kind = platform::GlWidgetEvent::Kind;

// Stands in for the owner of the browser. The window is created and its widget opened while this
// is still empty, so the browser has to be looked up later, when input arrives.
class Source : public BrowserSource {
 public:
  CefRefPtr<CefBrowser> CurrentBrowser() override { return browser; }
  // Null until a test sets it, which is also how a window without a browser is played.
  CefRefPtr<FakeBrowser> browser;
};

// Puts an 800 x 600 widget in a top-level window at (100, 50) and feeds events to it as the
// platform would. What the window sends on is read from the fake browser's host, and drawing from
// the fake widget's counters.
class OffscreenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake platform is one shared object, so windows and delayed tasks of an earlier test must
    // go before new ones are made.
    fake::Platform::Get().Reset();
    parent = platform::CreateTopLevelWindow({"main", nullptr, ""}, "main", {100, 50, 900, 650});
    window = OffscreenWindow::Create(&source, false);
    ASSERT_TRUE(window->OpenWidget(parent, {0, 0, 800, 600}));
    widget = fake::Platform::Get().Window(window->widget());
    source.browser = new FakeBrowser(1, false);
  }
  void TearDown() override {
    // A test may have destroyed the widget itself, after which widget() is null. The window is
    // destroyed before the reset, while the platform still knows it.
    if (window && window->widget()) platform::DestroyWindow(window->widget());
    fake::Platform::Get().Reset();
  }
  fake::FakeHost* host() { return source.browser->host(); }
  // Buttons are numbered as the platform does it: 1 is the left and 3 the right.
  void Send(Kind kind, int x = 0, int y = 0, double time = 0, int button = 1, bool shift = false) {
    platform::GlWidgetEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.time_ms = time;
    e.button = button;
    e.modifiers.shift = shift;
    // A press reports the left button as held whatever its number, and so does a move with Shift,
    // which plays a drag. Plain moves and releases report no button.
    e.modifiers.left_button = kind == Kind::kPress || (kind == Kind::kMove && shift);
    widget->gl_client->OnGlWidgetEvent(e);
  }
  void RunDelayedTasks() {
    // The list is taken out before it runs, so a task that posts another adds to the new list and
    // does not disturb this loop; the new one waits for the next call. Delays are not waited for.
    auto tasks = std::move(fake::Platform::Get().delayed_tasks);
    fake::Platform::Get().delayed_tasks.clear();
    for (auto& [delay, task] : tasks) task();
  }

  // Declared before the window, which was given its address: members are destroyed in reverse
  // order, so the source outlives the fixture's reference to the window.
  Source source;
  HWND parent = nullptr;
  CefRefPtr<OffscreenWindow> window;
  FakeWindow* widget = nullptr;
};

TEST_F(OffscreenWindowTest, GeometryComesFromTheWidgetAndItsWindow) {
  CefRect rect;
  ASSERT_TRUE(window->GetViewRect(source.browser, rect));
  EXPECT_EQ(rect, (CefRect{0, 0, 800, 600}));
  ASSERT_TRUE(window->GetRootScreenRect(source.browser, rect));
  // The position comes from the top-level window and the size from the widget, which is why this
  // is 800 x 600 and not the window's 900 x 650.
  EXPECT_EQ(rect, (CefRect{100, 50, 800, 600}));
  int sx = 0, sy = 0;
  ASSERT_TRUE(window->GetScreenPoint(source.browser, 10, 20, sx, sy));
  // The window's corner plus the point in the view: 100 + 10 and 50 + 20.
  EXPECT_EQ(sx, 110);
  EXPECT_EQ(sy, 70);
  CefScreenInfo info;
  EXPECT_FALSE(window->GetScreenInfo(source.browser, info));

  platform::DestroyWindow(window->widget());
  // The window object outlives its widget, so it must drop the handle and refuse geometry
  // questions from then on.
  EXPECT_EQ(window->widget(), nullptr);
  EXPECT_FALSE(window->GetViewRect(source.browser, rect));
  EXPECT_FALSE(window->GetScreenPoint(source.browser, 10, 20, sx, sy));
}

TEST_F(OffscreenWindowTest, ClicksCarryTheirCountAndReleasesTheCountOfTheirPress) {
  Send(Kind::kPress, 50, 50, 1000);
  Send(Kind::kRelease, 50, 50, 1050);
  Send(Kind::kPress, 51, 50, 1300);
  Send(Kind::kRelease, 51, 50, 1350);
  // Only 200 ms after the last press and 1 pixel away, so the change of button is the sole reason
  // for the count of 1.
  Send(Kind::kPress, 50, 50, 1500, 3);  // another button starts anew
  std::vector<std::pair<bool, int>> seen;
  for (const auto& c : host()->clicks) seen.push_back({c.mouse_up, c.count});
  EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{{false, 1}, {true, 1}, {false, 2}, {true, 2}, {false, 1}}));
  EXPECT_EQ(host()->clicks.back().button, MBT_RIGHT);
  EXPECT_EQ(host()->clicks[0].event, (CefMouseEvent{50, 50, EVENTFLAG_LEFT_MOUSE_BUTTON}));
}

TEST_F(OffscreenWindowTest, InputWithoutABrowserGoesNowhere) {
  // Keeps the fake alive once the source lets go of it, so that its records can be checked below.
  CefRefPtr<FakeBrowser> kept = source.browser;
  source.browser = nullptr;
  Send(Kind::kPress, 5, 5, 10);
  Send(Kind::kFocusIn);
  Send(Kind::kResize);
  EXPECT_TRUE(kept->host()->clicks.empty());
  EXPECT_TRUE(kept->host()->focus.empty());
  EXPECT_EQ(kept->host()->resized, 0);
}

TEST_F(OffscreenWindowTest, FocusResizeWheelAndLeaveReachTheHost) {
  Send(Kind::kFocusIn);
  Send(Kind::kFocusOut);
  Send(Kind::kResize);
  EXPECT_EQ(host()->focus, (std::vector<bool>{true, false}));
  EXPECT_EQ(host()->resized, 1);

  platform::GlWidgetEvent wheel;
  wheel.kind = Kind::kWheel;
  wheel.x = 10;
  wheel.y = 10;
  wheel.wheel_y = 1;  // a notch down
  widget->gl_client->OnGlWidgetEvent(wheel);
  wheel.modifiers.shift = true;
  widget->gl_client->OnGlWidgetEvent(wheel);
  wheel.x = 900;  // outside the widget
  widget->gl_client->OnGlWidgetEvent(wheel);
  // Three wheel events went in and two came out: x 900 is past the widget's width of 800.
  ASSERT_EQ(host()->wheels.size(), 2u);
  EXPECT_EQ(std::make_pair(host()->wheels[0].dx, host()->wheels[0].dy), std::make_pair(0, -120));
  EXPECT_EQ(std::make_pair(host()->wheels[1].dx, host()->wheels[1].dy), std::make_pair(-120, 0));

  Send(Kind::kMove, 30, 40, 10);
  Send(Kind::kLeave, 30, 40, 20);
  ASSERT_EQ(host()->moves.size(), 2u);
  EXPECT_FALSE(host()->moves[0].leave);
  EXPECT_TRUE(host()->moves[1].leave);
  // Sent from x 30, but a leave reaches the host without its position.
  EXPECT_EQ(host()->moves[1].event.x, 0);
}

// The same event object is reused, so fields that are not set again, such as the native key code,
// carry over to the next event.
TEST_F(OffscreenWindowTest, KeysCarryFlagsAndTypingKeysAddTheirCharacter) {
  platform::GlWidgetEvent key;
  key.kind = Kind::kKeyDown;
  key.windows_key_code = 'A';
  key.native_key_code = 38;
  key.character = 'a';
  widget->gl_client->OnGlWidgetEvent(key);
  key.kind = Kind::kKeyUp;
  widget->gl_client->OnGlWidgetEvent(key);
  key.kind = Kind::kKeyDown;  // the keypad's Enter
  key.windows_key_code = VK_RETURN;
  key.extended = true;
  key.character = '\r';
  widget->gl_client->OnGlWidgetEvent(key);
  // The 'a' going down gives two events, raw key and character, its release one, and Enter one
  // more at index 3.
  ASSERT_EQ(host()->keys.size(), 4u);
  EXPECT_EQ(host()->keys[0].type, KEYEVENT_RAWKEYDOWN);
  EXPECT_EQ(host()->keys[1].type, KEYEVENT_CHAR);
  EXPECT_EQ(host()->keys[1].character, uint32_t('a'));
  EXPECT_EQ(host()->keys[1].native_key_code, 38);
  EXPECT_EQ(host()->keys[2].type, KEYEVENT_KEYUP);
  // Masked, so that the check depends on the keypad bit alone.
  EXPECT_EQ(host()->keys[3].modifiers & EVENTFLAG_IS_KEY_PAD, uint32_t(EVENTFLAG_IS_KEY_PAD));
}

// The first move posts a delayed redraw and later moves join it until it has run. That bounds the
// drawing to one redraw per 33 ms, however fast the pointer moves.
TEST_F(OffscreenWindowTest, ShiftDragTiltsWithOneRedrawAtATimeAndNothingReachesThePage) {
  Send(Kind::kPress, 100, 100, 10, 1, true);
  Send(Kind::kMove, 110, 100, 20, 1, true);
  Send(Kind::kMove, 120, 105, 30, 1, true);
  // Two moves, one redraw waiting, 33 ms out.
  ASSERT_EQ(fake::Platform::Get().delayed_tasks.size(), 1u);
  EXPECT_EQ(fake::Platform::Get().delayed_tasks[0].first, 33u);
  RunDelayedTasks();
  EXPECT_EQ(widget->gl_renders, 1);
  Send(Kind::kRelease, 120, 105, 40, 1, true);
  // The earlier redraw has run, so the end of the tilt can post a new one; without it the view
  // would stay tilted on screen.
  ASSERT_EQ(fake::Platform::Get().delayed_tasks.size(), 1u);
  RunDelayedTasks();
  EXPECT_EQ(widget->gl_renders, 2);
  EXPECT_TRUE(host()->clicks.empty());
  EXPECT_TRUE(host()->moves.empty());
}

TEST_F(OffscreenWindowTest, ARedrawOrPaintAfterTheWidgetIsGoneDrawsNothing) {
  // With a current context, a missing one cannot be the reason why nothing is drawn.
  fake::Platform::Get().gl_current = true;
  Send(Kind::kPress, 100, 100, 10, 1, true);
  Send(Kind::kMove, 110, 100, 20, 1, true);
  platform::DestroyWindow(window->widget());
  // This redraw was posted while the widget still existed, so the task itself has to notice that
  // it is gone.
  RunDelayedTasks();
  // 4 x 4 pixels of 4 bytes each.
  std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
  window->OnPaint(source.browser, PET_VIEW, {{0, 0, 4, 4}}, pixels.data(), 4, 4);
  EXPECT_EQ(widget->gl_renders, 0);
}

TEST_F(OffscreenWindowTest, AViewPaintWithAPopupOpenAsksForTheWholePopupAndIsDrawn) {
  // A current context that draws nothing: no GL context at all here.
  fake::Platform::Get().gl_current = true;
  window->OnPopupShow(source.browser, true);
  window->OnPopupSize(source.browser, {700, 580, 200, 100});
  std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
  window->OnPaint(source.browser, PET_VIEW, {{0, 0, 4, 4}}, pixels.data(), 4, 4);
  ASSERT_EQ(host()->invalidated.size(), 1u);
  // The rectangle is in the popup's own coordinates, so it starts at (0, 0) and not at (700, 580).
  EXPECT_EQ(host()->invalidated[0], std::make_pair(CefRect{0, 0, 200, 100}, PET_POPUP));
  EXPECT_EQ(widget->gl_renders, 1);
  // A popup paint asks for nothing more.
  window->OnPaint(source.browser, PET_POPUP, {{0, 0, 200, 100}}, pixels.data(), 2, 2);
  // If a popup paint asked for the popup again, each paint would cause the next without end.
  EXPECT_EQ(host()->invalidated.size(), 1u);
}

TEST_F(OffscreenWindowTest, ClosingAPopupRepaintsWhatWasUnderIt) {
  window->OnPopupShow(source.browser, true);
  window->OnPopupSize(source.browser, {700, 580, 200, 100});
  // Before any view paint the view is 0 by 0: the popup sticks to the corner.
  window->OnPopupShow(source.browser, false);
  ASSERT_EQ(host()->invalidated.size(), 1u);
  // The page is repainted where the popup was shown, not at the (700, 580) the browser wanted,
  // since that is the area it covered.
  EXPECT_EQ(host()->invalidated[0], std::make_pair(CefRect{0, 0, 200, 100}, PET_VIEW));
  window->OnPopupShow(source.browser, false);  // nothing shown: nothing to repaint
  EXPECT_EQ(host()->invalidated.size(), 1u);
}

TEST_F(OffscreenWindowTest, CursorChangesShowOnTheWidget) {
  // Only the address matters, as a handle that can be told apart; the value is not read.
  int cursor = 0;
  window->OnCursorChange(source.browser, &cursor);
  EXPECT_EQ(widget->cursor, &cursor);
}

TEST(OffscreenWindowCreate, NeedsASource) { EXPECT_EQ(OffscreenWindow::Create(nullptr, true), nullptr); }

// The main window with the switch: a windowless browser drawn in the widget.
TEST(OffscreenMainWindow, TheSwitchMakesTheBrowserWindowlessInTheWidget) {
  for (bool transparent : {false, true}) {
    // Both passes share the fake platform, the fake engine and the main window's state, so each
    // starts by clearing all three. Otherwise the second pass would find the first one's browser
    // in the created list.
    fake::Platform::Get().Reset();
    fake::Engine::Get().Reset();
    ResetMainWindowForTest();
    std::vector<const char*> argv = {"quorvel-client", "--off-screen-rendering-enabled"};
    if (transparent) argv.push_back("--transparent-painting-enabled");
    ASSERT_NE(OpenClientMainWindow(argv), nullptr);
    auto& created = fake::Engine::Get().created;
    ASSERT_EQ(created.size(), 1u);
    const CefWindowInfo& info = created[0].info;
    EXPECT_TRUE(info.windowless_rendering_enabled);
    EXPECT_EQ(info.transparent_painting_enabled, transparent);
    // The browser's parent is the drawing widget, which in turn is a child of the main window.
    FakeWindow* widget = fake::Platform::Get().Window(info.parent_window);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->class_name, "gl-widget");
    EXPECT_EQ(widget->parent, MainWindowHandle());

    // The widget's input goes to the main browser once there is one.
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1, false);
    browser->host()->windowless = true;
    platform::GlWidgetEvent focus;
    focus.kind = Kind::kFocusIn;
    // Sent before a browser exists. The single entry expected further down shows that this event
    // is dropped, not kept for later.
    widget->gl_client->OnGlWidgetEvent(focus);
    MainBrowserHandler()->OnAfterCreated(browser);
    widget->gl_client->OnGlWidgetEvent(focus);
    EXPECT_EQ(browser->host()->focus, std::vector<bool>{true});
    // Its pages open no popups.
    EXPECT_TRUE(MainBrowserHandler()->OnBeforePopup(browser, browser->GetMainFrame(), "http://x/", "x", true));

    platform::DestroyWindow(info.parent_window);
    ResetMainWindowForTest();
    // The command line is global too, and the off-screen switch must not reach later tests.
    ResetGlobalCommandLine();
  }
}

}  // namespace
