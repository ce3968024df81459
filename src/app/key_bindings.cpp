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

// What a search of the App's query looks through now.
SearchRequest search_request(const App& app) {
  return SearchRequest{
      .query = *app.ui.search_query,
      .nearby = {},
      .local_stars = app.stream.local_stars,
      .stars = star_catalogue(),
      .exoplanets = exoplanet_catalogue(),
      .deep_sky = deep_sky_catalogue(),
      .seed = universe_seed(),
  };
}

size_t moved(size_t row, SearchKey key, size_t rows) {
  if (key == SearchKey::Previous) return row > 0 ? row - 1 : 0;
  return std::min(row + 1, rows > 0 ? rows - 1 : 0);
}

void move_selection(InterfaceState& ui, SearchKey key) {
  if (!ui.search_pending) {
    ui.search_selected = moved(ui.search_selected, key, ui.search_results.size());
    return;
  }
  for (size_t n = 1; n <= SEARCH_RESULT_LIMIT; ++n) ui.pending_selected[n - 1] = moved(ui.pending_selected[n - 1], key, n);
  // Meanwhile the rows found at once show where it stands.
  ui.search_selected = ui.pending_selected[std::max<size_t>(ui.search_results.size(), 1) - 1];
}

void show_whole_list(InterfaceState& ui, std::vector<SearchResult> results) {
  ui.search_results = std::move(results);
  ui.search_pending = false;
  const size_t n = std::min(ui.search_results.size(), SEARCH_RESULT_LIMIT);
  ui.search_selected = n == 0 ? 0 : ui.pending_selected[n - 1];
}

// Enter acts on the whole list of its query: taken from the worker when it is
// in, else searched here, as the worker searches it. The worker leaves its
// copy.
void finish_search(App& app) {
  take_search_answers(app);
  InterfaceState& ui = app.ui;
  if (!ui.search_pending) return;
  ++ui.search_generation;
  if (app.search_worker) app.search_worker->newest->store(ui.search_generation, std::memory_order_relaxed);
  SearchRequest request = search_request(app);
  request.nearby = ui.search_results;
  show_whole_list(ui, answer_search(request).value().results);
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
      // Enter ends the typing: it does not wait for a later frame to take the list.
      finish_search(app);
      if (app.ui.search_selected >= app.ui.search_results.size()) return;
      SelectionTarget target = app.ui.search_results[app.ui.search_selected].target;
      app.ui.search_query.reset();
      app.targets.selected = target;
      start_autopilot(app, target);
      return;
    }
    case SearchKey::Close: app.ui.search_query.reset(); return;
    case SearchKey::Previous:
    case SearchKey::Next: move_selection(app.ui, static_cast<SearchKey>(code)); return;
  }
  if (search_char_printable(code) && query.size() < QUERY_BYTE_LIMIT) append_utf8(query, code);
  search_objects(app);
}

void search_objects(App& app) {
  InterfaceState& ui = app.ui;
  ui.search_results.clear();
  ui.search_selected = 0;
  ui.pending_selected = {};
  ui.search_pending = false;
  // Whatever is still being searched is for an older query now.
  ++ui.search_generation;
  if (!ui.search_query) return;
  // Held here for the search made here: a catalogue slot may be replaced meanwhile.
  const SearchRequest lists = search_request(app);
  const SearchScope scope{
      .system = app.current_system ? &*app.current_system : nullptr,
      .local_stars = lists.local_stars.get(),
      .stars = lists.stars.get(),
      .exoplanets = lists.exoplanets.get(),
      .deep_sky = lists.deep_sky.get(),
      .seed = lists.seed,
  };
  // The first part at once: it is where the whole list begins, so its rows
  // stay where they are when the rest arrives.
  ui.search_results = search_nearby(*ui.search_query, scope);
  if (!search_looks_further(*ui.search_query, ui.search_results.size())) return;
  if (!app.search_worker) app.search_worker = start_search_worker();
  SearchWorkerEnds& worker = *app.search_worker;
  worker.newest->store(ui.search_generation, std::memory_order_relaxed);
  SearchRequest request = lists;
  request.generation = ui.search_generation;
  request.nearby = ui.search_results;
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
    // The rows found at once are where it begins: the rows moved through are still there.
    show_whole_list(ui, std::move(answer->results));
    taken = true;
  }
  return taken;
}

}  // namespace kc
