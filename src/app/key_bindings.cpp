#include "app/key_bindings.h"

#include <algorithm>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/input.h"
#include "base/utf8.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

// The query takes characters while it is shorter than this many bytes.
constexpr size_t QUERY_BYTE_LIMIT = 40;

void remove_last_character(std::string& text) {
  if (text.empty()) return;
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.erase(end);
}

}  // namespace

std::optional<Command::Code> key_command(KeyCode key, bool ctrl_down) {
  switch (key) {
    case KeyCode::KeyG:
    case KeyCode::Enter:
    case KeyCode::NumpadEnter: return Command::GoTo;
    case KeyCode::KeyC: return Command::CenterView;
    case KeyCode::KeyL: return Command::ToggleFollow;
    case KeyCode::KeyH:
    case KeyCode::Home: return Command::Home;
    case KeyCode::KeyN: return Command::NextBody;
    case KeyCode::KeyB: return Command::PreviousBody;
    case KeyCode::KeyJ: return Command::RandomStar;
    case KeyCode::Escape: return Command::Back;
    case KeyCode::Space: return Command::TogglePause;
    case KeyCode::Period: return Command::FasterTime;
    case KeyCode::Comma: return Command::SlowerTime;
    case KeyCode::Slash: return Command::RealTime;
    case KeyCode::KeyT: return Command::TimeNow;
    case KeyCode::BracketRight: return Command::ExposureUp;
    case KeyCode::BracketLeft: return Command::ExposureDown;
    case KeyCode::Equal:
    case KeyCode::NumpadAdd: return Command::BrighterStars;
    case KeyCode::Minus:
    case KeyCode::NumpadSubtract: return Command::DimmerStars;
    case KeyCode::KeyO: return Command::ToggleOrbits;
    case KeyCode::KeyK: return Command::ToggleLabels;
    case KeyCode::F1: return Command::ToggleHelp;
    case KeyCode::F2: return Command::ToggleHud;
    case KeyCode::F10: return Command::ToggleMenu;
    case KeyCode::KeyF:
      if (!ctrl_down) return std::nullopt;
      return Command::OpenSearch;
    case KeyCode::F3: return Command::OpenSearch;
    case KeyCode::F5: return Command::AddBookmark;
    case KeyCode::F12: return Command::Screenshot;
    case KeyCode::Backspace: return Command::ClearSelection;
    case KeyCode::F11: return Command::ToggleFullscreen;
    default: return std::nullopt;
  }
}

void run_key_binding(App& app, KeyCode key) {
  if (std::optional<Command::Code> code = key_command(key, app.input.ctrl_down)) run_command(app, Command{*code});
}

bool search_char_printable(uint32_t code) {
  if (code < 32 || (code >= 127 && code <= 159)) return false;
  // Surrogate halves and the editing codes are not characters.
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  return code < 0x110000;
}

void search_box_input(App& app, uint32_t code) {
  if (!app.ui.search_query) return;
  std::string& query = *app.ui.search_query;
  switch (static_cast<SearchKey>(code)) {
    case SearchKey::Backspace:
      remove_last_character(query);
      search_objects(app);
      return;
    case SearchKey::Accept: {
      if (app.ui.search_selected >= app.ui.search_results.size()) return;
      SelectionTarget target = app.ui.search_results[app.ui.search_selected].target;
      app.ui.search_query.reset();
      app.targets.selected = target;
      start_autopilot(app, target);
      return;
    }
    case SearchKey::Close: app.ui.search_query.reset(); return;
    case SearchKey::Previous:
      if (app.ui.search_selected > 0) --app.ui.search_selected;
      return;
    case SearchKey::Next: {
      size_t last = app.ui.search_results.empty() ? 0 : app.ui.search_results.size() - 1;
      app.ui.search_selected = std::min(app.ui.search_selected + 1, last);
      return;
    }
  }
  if (search_char_printable(code) && query.size() < QUERY_BYTE_LIMIT) append_utf8(query, code);
  search_objects(app);
}

void search_objects(App& app) {
  InterfaceState& ui = app.ui;
  ui.search_results.clear();
  ui.search_selected = 0;
  ui.search_pending = false;
  // Whatever is still being searched is for an older query now.
  ++ui.search_generation;
  if (!ui.search_query) return;
  std::shared_ptr<const StarCatalogue> stars = star_catalogue();
  std::shared_ptr<const ExoplanetCatalogue> exoplanets = exoplanet_catalogue();
  std::shared_ptr<const DeepSkyCatalogue> deep_sky = deep_sky_catalogue();
  std::shared_ptr<const StarList> local = app.stream.local_stars;
  const SearchScope scope{
      .system = app.current_system ? &*app.current_system : nullptr,
      .local_stars = local.get(),
      .stars = stars.get(),
      .exoplanets = exoplanets.get(),
      .deep_sky = deep_sky.get(),
      .seed = universe_seed(),
  };
  // The first part at once: it is where the whole list begins, so its rows
  // stay where they are when the rest arrives.
  ui.search_results = search_nearby(*ui.search_query, scope);
  if (!search_looks_further(*ui.search_query, ui.search_results.size())) return;
  if (!app.search_worker) app.search_worker = start_search_worker();
  SearchWorkerEnds& worker = *app.search_worker;
  worker.newest->store(ui.search_generation, std::memory_order_relaxed);
  SearchRequest request{ui.search_generation, *ui.search_query, ui.search_results, local, stars, exoplanets,
                        deep_sky, scope.seed};
  if (worker.requests.send(std::move(request))) {
    ui.search_pending = true;
    return;
  }
  // No worker to take it: the whole search here, late rather than never.
  ui.search_results = search_objects(*ui.search_query, scope);
}

bool take_search_answers(App& app) {
  if (!app.search_worker) return false;
  InterfaceState& ui = app.ui;
  bool taken = false;
  while (std::optional<SearchAnswer> answer = app.search_worker->answers.try_recv()) {
    // An answer to an older query, or to a box closed since, is dropped.
    if (!ui.search_pending || !ui.search_query || answer->generation != ui.search_generation) continue;
    ui.search_results = std::move(answer->results);
    ui.search_pending = false;
    // The rows the user moved through are still there: the list only grew.
    ui.search_selected = std::min(ui.search_selected, ui.search_results.empty() ? 0 : ui.search_results.size() - 1);
    taken = true;
  }
  return taken;
}

}  // namespace kc
