#include "app/bookmarks.h"

#include <fmt/format.h>

#include "app/app.h"
#include "app/location_text.h"
#include "app/settings.h"
#include "app/target_position.h"
#include "ui/format.h"

namespace kc {

std::string utf8_prefix(std::string_view text, size_t characters) {
  size_t end = 0, count = 0;
  while (end < text.size()) {
    // A continuation byte belongs to the character before it.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (count == characters) break;
      ++count;
    }
    ++end;
  }
  return std::string(text.substr(0, end));
}

void add_bookmark(App& app) {
  std::string place;
  if (app.targets.selected) {
    place = target_name(app, *app.targets.selected);
  } else {
    std::string location = location_text(app);
    place = location.substr(0, location.find(" - "));
    if (place.empty()) place = "Space";
  }
  std::string datetime = fmt_utc_datetime(app.clock.time);
  std::string date = datetime.size() >= 10 ? datetime.substr(0, 10) : std::string();
  // Held as the settings file will keep it, so saving and reading it back
  // changes nothing.
  std::string name = bookmark_name(utf8_prefix(fmt::format("{} - {}", place, date), BOOKMARK_NAME_CHARACTERS));
  app.bookmarks.push_back(Bookmark{name, app.camera.position, app.camera.orientation, app.clock.time});
  save_settings(app);
  show_toast(app, fmt::format("Bookmarked: {}", name));
}

}  // namespace kc
