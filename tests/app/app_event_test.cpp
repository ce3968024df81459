#include "app/app_event.h"

#include <filesystem>
#include <functional>
#include <string>

#include "app/hud_overlay.h"
#include "app/input.h"
#include "app_fixture.h"
#include "data/release.h"
#include "ui/hud_layout.h"

namespace kc {
namespace {

struct LostDisplay : test::AppFixture {
  test::ScopedConfigHome config{"kc-lost-display"};
  std::filesystem::path settings_file() const { return config.settings_file(); }
};

TEST_F(LostDisplay, SavesAPendingChangeOnly) {
  // Nothing pending: the file is not written.
  end_on_lost_display(*app);
  EXPECT_TRUE(app->display_lost);
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // A change still waiting for its delayed save is written at once.
  fresh_app();
  app->settings.fov = 75;
  app->save_timer = 0.3;
  end_on_lost_display(*app);
  EXPECT_TRUE(app->display_lost);
  EXPECT_EQ(app->save_timer, 0);
  ASSERT_TRUE(std::filesystem::exists(settings_file()));
  EXPECT_EQ(read_settings_file(settings_file()).settings.fov, 75);
}

// Pointer events sent as the window delivers them, and whole frames as a
// redraw runs them, in a 1600 x 900 window at UI scale 1. The start view
// looks at Earth's centre; Earth is at least 240 px across on every side of
// the middle.
struct HudClick : test::AppFixture {
  static constexpr float W = 1600, H = 900;
  // Where the pointer rests between the clicks: open sky beside Earth, clear of the HUD.
  static constexpr float REST_X = 300, REST_Y = 600;
  // On Earth, above the middle where the help panel stands.
  static constexpr float EARTH_X = 800, EARTH_Y = 250;

  test::ScopedConfigHome config{"kc-hud-click"};
  SelectionTarget earth;
  SelectionTarget sun = SelectionTarget::body_target(ObjectId::named(0), 0);

  void SetUp() override {
    AppFixture::SetUp();
    earth = *app->targets.selected;
  }

  void send(const AppEvent& e) { ASSERT_TRUE(handle_input_event(*app, e)); }
  void frame() {
    const InputSnapshot snapshot = take_input_snapshot(app->input);
    update_with_input(*app, snapshot, static_cast<uint32_t>(W), static_cast<uint32_t>(H),
                      measure_frame_time(1.0 / 60), 1.0f);
  }
  // A frame with the pointer resting there, then a move to (x, y) and a
  // click in the next one.
  void rest_then_click(float from_x, float from_y, float x, float y) {
    send(event::PointerMoved{from_x, from_y});
    frame();
    send(event::PointerMoved{x, y});
    send(event::Button{event::Button::Which::Left, true});
    send(event::Button{event::Button::Which::Left, false});
    frame();
  }

  // The HUD as this App lays it out now, found apart from the build.
  HudLayout layout() const {
    HudContent content = hud_content(*app);
    if (app->ui.search_query) {
      content.search = SearchBoxContent{app->ui.search_results.size(), app->ui.search_selected, 0};
    }
    return layout_hud(content, W, H, 1);
  }
};

std::pair<float, float> middle(const ScreenRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Each kind of HUD part, made to show, and the point of it the click lands on.
struct HudPart {
  std::string name;
  std::function<void(App&)> show;
  std::function<std::pair<float, float>(const HudLayout&)> point;
  std::function<void(App&)> check;  // what the click did to the part itself
};

TEST_F(HudClick, AMoveAndAClickInOneFrameOntoAHudPartLeaveTheSelectionAndOntoTheSkyPick) {
  const std::vector<HudPart> parts = {
      {"the menu button", [](App&) {}, [](const HudLayout& l) { return middle(l.menu_button); },
       [](App& a) { EXPECT_TRUE(a.flags.menu_open); }},
      {"the update button",
       [](App& a) {
         ReleaseInfo next;
         next.version = "0.5.0";
         a.update.release = next;
       },
       [](const HudLayout& l) { return middle(*l.update_button); },
       [](App& a) {
         EXPECT_TRUE(a.flags.menu_open);
         EXPECT_EQ(a.ui.menu_tab, static_cast<uint32_t>(MenuTab::Updates));
       }},
      {"the search box", [](App& a) { a.ui.search_query = ""; },
       [](const HudLayout& l) { return middle(l.search->rect); },
       [](App& a) { EXPECT_TRUE(a.ui.search_query.has_value()); }},
      {"the status panel", [](App&) {}, [](const HudLayout& l) { return middle(l.status->rect); }, [](App&) {}},
      {"the information panel", [](App&) {}, [](const HudLayout& l) { return middle(l.info->rect); }, [](App&) {}},
      // Over Earth itself.
      {"the help panel", [](App& a) { a.flags.help_visible = true; },
       [](const HudLayout& l) { return middle(l.help->rect); }, [](App&) {}},
      {"the status message", [](App&) {}, [](const HudLayout& l) { return middle(l.toast->rect); }, [](App&) {}},
      {"the hint bar", [](App&) {}, [](const HudLayout& l) { return middle(l.hints->rect); }, [](App&) {}},
      // Outside the menu's panel, on its backdrop.
      {"the menu", [](App& a) { a.flags.menu_open = true; }, [](const HudLayout&) { return std::pair{40.f, 450.f}; },
       [](App& a) { EXPECT_TRUE(a.flags.menu_open); }},
  };
  for (const HudPart& part : parts) {
    SCOPED_TRACE(part.name);
    fresh_app();
    part.show(*app);
    app->targets.selected = sun;
    frame();
    const auto [x, y] = part.point(layout());
    rest_then_click(REST_X, REST_Y, x, y);
    EXPECT_EQ(app->targets.selected, sun);
    part.check(*app);

    // The same in one frame from the part onto Earth picks it.
    app->flags.menu_open = false;
    rest_then_click(x, y, EARTH_X, EARTH_Y);
    EXPECT_EQ(app->targets.selected, earth);
  }
}

TEST_F(HudClick, AMoveAndAWheelStepInOneFrameChangeTheCruiseSpeedOverTheSkyOnly) {
  // Away from any body the wheel steps the cruise speed by 1.3 per step.
  into_deep_space();
  const auto [mx, my] = middle(layout().menu_button);
  send(event::PointerMoved{REST_X, REST_Y});
  frame();
  send(event::PointerMoved{mx, my});
  send(event::Wheel{1, false});
  frame();
  EXPECT_EQ(app->camera.cruise_factor, 1);

  // From the button onto the sky: the step counts.
  app->camera.cruise_factor = 2;
  send(event::PointerMoved{REST_X, REST_Y});
  send(event::Wheel{1, false});
  frame();
  EXPECT_DOUBLE_EQ(app->camera.cruise_factor, 2 * 1.3);
}

}  // namespace
}  // namespace kc
