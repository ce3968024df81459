/*
 * Feeds made-up mouse, keyboard and text events into an InputState and checks what the state, or
 * the outcome of the call, then says. Most of these functions change the state they are handed, so
 * the order of calls inside a test is part of what it checks. Button events carry their own time,
 * which lets double-click timing be tested without sleeping. Later tests cover helpers that work
 * on plain values: frame timing, UTF-8 decoding and the window icon.
 */
#include "app/input.h"

#include <gtest/gtest.h>

#include "app/window_icon.h"

namespace kc {
namespace {

using std::chrono::milliseconds;

KeyEvent press(KeyCode k, bool repeat = false) { return {k, true, repeat}; }
KeyEvent release(KeyCode k) { return {k, false, false}; }

struct ClickFixture : ::testing::Test {
  InputState s;
  MonoInstant t0 = MonoClock::now();
  // Press and release share one instant, so only travel and gate decide the click. The pointer
  // stays where the move left it, and the next call starts from there.
  void click_with_travel(double travel, MonoInstant at, PointerGate gate = {}) {
    input_left_button(s, true, gate, at);
    input_pointer_moved(s, s.pointer_pos[0] + travel, s.pointer_pos[1]);
    input_left_button(s, false, gate, at);
  }
};

TEST_F(ClickFixture, TravelUnderFivePixelsIsAClick) {
  input_pointer_moved(s, 100, 100);
  click_with_travel(4.9, t0);
  ASSERT_TRUE(s.pending_click);
  EXPECT_EQ(s.pending_click->x, 100);  // the press position, not the release
  // Cleared so that the click above can't be mistaken for one made by the 5.0 drag, which already
  // counts as too far.
  s.pending_click.reset();
  click_with_travel(5.0, t0 + milliseconds(1000));
  EXPECT_FALSE(s.pending_click);
}

TEST_F(ClickFixture, TravelIsSummedSoACircleBackIsNoClick) {
  input_left_button(s, true, {}, t0);
  input_pointer_moved(s, 3, 0);
  // Net displacement is 0, but 3 out and 3 back sum to 6, over the limit of 5.
  input_pointer_moved(s, 0, 0);
  input_left_button(s, false, {}, t0);
  EXPECT_FALSE(s.pending_click);
}

TEST_F(ClickFixture, PressInMenuReleaseAfterIsNoClickAndDragsNothing) {
  input_left_button(s, true, {.menu_open = true}, t0);
  // About 2.8 pixels of travel would still pass as a click, so it is the menu gate at the press
  // that rules it out.
  input_pointer_moved(s, 2, 2);
  EXPECT_EQ(s.look_drag[0], 0);
  input_left_button(s, false, {}, t0);
  EXPECT_FALSE(s.pending_click);
  EXPECT_FALSE(s.pointer_captured);
}

TEST_F(ClickFixture, APressOrReleaseOnTheHudIsNoClickButOnlyAControlHoldsTheDrag) {
  const PointerGate text{.over_hud = true};
  const PointerGate control{.over_control = true, .over_hud = true};
  // Begun on a text panel: the drag turns the view, and ending it on the sky is no click.
  input_left_button(s, true, text, t0);
  input_pointer_moved(s, 2, 0);
  EXPECT_EQ(s.look_drag[0], 2);
  input_left_button(s, false, {}, t0);
  EXPECT_FALSE(s.pending_click);
  // Begun on a button: the drag moves nothing.
  input_left_button(s, true, control, t0);
  input_pointer_moved(s, 3, 0);
  // Still the 2 from the drag before: look_drag adds up until it is taken, and this move
  // contributed nothing.
  EXPECT_EQ(s.look_drag[0], 2);
  input_left_button(s, false, {}, t0);
  EXPECT_FALSE(s.pending_click);
  // Pressed on the sky, released on a panel.
  input_left_button(s, true, {}, t0);
  // The gate is open at the press here, so the release has to check its own.
  input_left_button(s, false, text, t0);
  EXPECT_FALSE(s.pending_click);
  // Each press is judged afresh.
  click_with_travel(0, t0);
  EXPECT_TRUE(s.pending_click);
}

TEST_F(ClickFixture, DoubleClickWindowRestartsOnEveryClick) {
  click_with_travel(0, t0);
  EXPECT_FALSE(s.pending_click->double_click);
  click_with_travel(0, t0 + milliseconds(390));
  EXPECT_TRUE(s.pending_click->double_click);
  // 300 ms after the previous click but 690 ms after the first. The gap is measured from the
  // latest click, even if that one was already a double; the 510 ms gap below is too long.
  click_with_travel(0, t0 + milliseconds(690));
  EXPECT_TRUE(s.pending_click->double_click);
  click_with_travel(0, t0 + milliseconds(1200));
  EXPECT_FALSE(s.pending_click->double_click);
}

TEST(Input, RepeatsKeepKeysHeldButRunNoBinding) {
  InputState s;
  EXPECT_EQ(input_key(s, press(KeyCode::KeyG), false).binding, KeyCode::KeyG);
  EXPECT_FALSE(input_key(s, press(KeyCode::KeyG, true), false).binding);
  EXPECT_TRUE(s.held_keys.contains(KeyCode::KeyG));
  input_key(s, release(KeyCode::KeyG), false);
  EXPECT_FALSE(s.held_keys.contains(KeyCode::KeyG));
}

TEST(Input, SearchBoxTakesKeysAndEmptiesHeldSet) {
  InputState s;
  input_key(s, press(KeyCode::KeyW), false);
  // The open search box also drops the W held from before, which would otherwise stay down while
  // the user types.
  KeyOutcome typed = input_key(s, press(KeyCode::KeyE), true);
  EXPECT_FALSE(typed.binding);
  EXPECT_TRUE(typed.search_input.empty());  // its text comes as a text event
  EXPECT_TRUE(s.held_keys.empty());
  // Control keys travel in the same uint32_t list as typed code points, as SearchKey values.
  EXPECT_EQ(input_key(s, press(KeyCode::Escape), true).search_input,
            std::vector<uint32_t>{static_cast<uint32_t>(SearchKey::Close)});
  EXPECT_EQ(input_key(s, press(KeyCode::NumpadEnter), true).search_input,
            std::vector<uint32_t>{static_cast<uint32_t>(SearchKey::Accept)});
  EXPECT_TRUE(input_key(s, release(KeyCode::KeyE), true).search_input.empty());
}

TEST(Input, EnteredTextGoesToAnOpenSearchBoxOnly) {
  // C3 A9 is one two-byte sequence, so four bytes give three code points.
  EXPECT_EQ(input_text("\xC3\xA9<b", true), (std::vector<uint32_t>{0xE9, '<', 'b'}));
  EXPECT_TRUE(input_text("g", false).empty());
  EXPECT_TRUE(input_text("", true).empty());
}

TEST(Input, FocusLossReleasesEverything) {
  InputState s;
  input_key(s, press(KeyCode::KeyW), false);
  input_key(s, press(KeyCode::ControlLeft), false);
  input_left_button(s, true, {}, MonoClock::now());
  // Ctrl and the left button are flags apart from held_keys, so each needs its own clearing.
  input_focus_lost(s);
  EXPECT_TRUE(s.held_keys.empty());
  EXPECT_FALSE(s.ctrl_down);
  EXPECT_FALSE(s.left_down);
}

TEST(Input, SnapshotAxesAndReset) {
  InputState s;
  for (KeyCode k : {KeyCode::KeyW, KeyCode::ArrowUp, KeyCode::KeyA, KeyCode::KeyF, KeyCode::KeyE, KeyCode::ShiftRight})
    input_key(s, press(k), false);
  input_key(s, press(KeyCode::ControlLeft), false);
  input_wheel_pixels(s, 120);
  input_wheel_lines(s, 1);
  input_right_button(s, true, {});
  input_pointer_moved(s, 7, -3);
  InputSnapshot snap = take_input_snapshot(s);
  // Two forward keys add up to 2; the axis is not clamped to 1.
  EXPECT_EQ(snap.forward, 2);
  EXPECT_EQ(snap.strafe, -1);
  EXPECT_EQ(snap.vertical, -1);
  EXPECT_EQ(snap.roll, 1);
  EXPECT_TRUE(snap.boost);
  EXPECT_TRUE(snap.slow);
  // Pixel and line scrolling feed one total: 120 pixels plus 1 line give 3.
  EXPECT_EQ(snap.wheel, 3);
  EXPECT_EQ(snap.orbit_drag[0], 7);
  // Taking a snapshot drains the drag, so the same movement isn't applied twice.
  EXPECT_EQ(take_input_snapshot(s).orbit_drag[0], 0);
  UiInput ui = take_ui_input(s);
  // The two snapshots above left the UI's wheel amount alone; only taking the UI input empties it.
  EXPECT_EQ(ui.wheel, 3);
  EXPECT_EQ(take_ui_input(s).wheel, 0);
}

TEST(Input, FrameTimeAndLimit) {
  EXPECT_EQ(clamp_frame_time(0), 0.0001);
  EXPECT_EQ(clamp_frame_time(2.5), 0.1);
  EXPECT_EQ(clamp_frame_time(0.016), 0.016);
  // 1/60 s is 0.016667, less the 0.005 already spent. A limit of 0 means no sleep, and a frame
  // over budget gives 0, not a negative time.
  EXPECT_NEAR(frame_limit_sleep(60, 0.005), 0.011667, 1e-6);
  EXPECT_EQ(frame_limit_sleep(0, 0.005), 0);
  EXPECT_EQ(frame_limit_sleep(60, 0.05), 0);
}

TEST(Input, Utf8CodePointsSkipBrokenBytes) {
  // The literal is split because a hex escape would otherwise swallow the following b as another
  // digit.
  EXPECT_EQ(utf8_code_points("a\xF0\x9F\x9A\x80" "b"), (std::vector<uint32_t>{'a', 0x1F680, 'b'}));
  // A lead byte with no continuation yields nothing; a stray continuation byte is dropped and the
  // text after it survives.
  EXPECT_EQ(utf8_code_points("\xC3"), std::vector<uint32_t>{});
  EXPECT_EQ(utf8_code_points("\x80z"), std::vector<uint32_t>{'z'});
}

TEST(WindowIcon, TransparentCornersAndBrightCore) {
  WindowIcon icon = make_window_icon();
  EXPECT_EQ(icon[3], 0);                                   // corner pixel alpha
  // Four bytes per pixel, row by row, with alpha at offset 3.
  size_t centre = (32 * WINDOW_ICON_SIZE + 32) * 4;
  EXPECT_EQ(icon[centre + 3], 255);
  EXPECT_GT(icon[centre + 0], 240);
  EXPECT_EQ(icon[centre + 2], 255);
  // The edge fades over the outer twelfth of the radius.
  size_t edge = (32 * WINDOW_ICON_SIZE + 63) * 4;  // r just under 1
  // Bounded on both sides: the pixel must lie inside the disc, yet be well into the fade.
  EXPECT_GT(icon[edge + 3], 0);
  EXPECT_LT(icon[edge + 3], 60);
}

}  // namespace
}  // namespace kc
