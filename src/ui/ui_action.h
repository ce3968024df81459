#pragma once
// What the HUD and menu build hands back to the per-frame update: the actions
// of the frame's controls, in drawing order, and the page the menu shows.

#include <cstdint>

namespace kc {

struct UiAction {
  enum Tag : uint8_t {
    CloseMenu = 0,
    SettingsChanged = 1,
    ResetDefaults = 2,
    CheckUpdates = 3,
    InstallUpdate = 4,
    AddBookmark = 5,
    GoToBookmark = 6,    // payload: bookmark index
    DeleteBookmark = 7,  // payload: bookmark index
    Screenshot = 8,
    NewSeed = 9,
    Quit = 10,
    DownloadData = 11,
  };

  Tag tag = CloseMenu;
  uint32_t payload = 0;  // used only by the two bookmark actions

  bool operator==(const UiAction&) const = default;
};

// The menu page, kept in the App while the menu is closed so that it reopens
// on the last page. Any other value shows the Updates page.
enum class MenuTab : uint32_t {
  Graphics = 0,
  Display = 1,
  Controls = 2,
  Simulation = 3,
  Bookmarks = 4,
  Updates = 5,
};

inline constexpr uint32_t MENU_TAB_COUNT = 6;

}  // namespace kc
