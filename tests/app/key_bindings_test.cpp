#include "app/key_bindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "app/app_event.h"
#include "app/frame_update.h"
#include "app/input.h"
#include "app_fixture.h"
#include "sim/star_streamer.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

TEST(KeyBindings, TheWholeKeyTable) {
  struct Row {
    KeyCode key;
    Command::Code code;
  };
  const Row rows[] = {
      {KeyCode::KeyG, Command::GoTo},           {KeyCode::Enter, Command::GoTo},
      {KeyCode::NumpadEnter, Command::GoTo},    {KeyCode::KeyC, Command::CenterView},
      {KeyCode::KeyL, Command::ToggleFollow},   {KeyCode::KeyH, Command::Home},
      {KeyCode::Home, Command::Home},           {KeyCode::KeyN, Command::NextBody},
      {KeyCode::KeyB, Command::PreviousBody},   {KeyCode::KeyJ, Command::RandomStar},
      {KeyCode::Escape, Command::Back},         {KeyCode::Space, Command::TogglePause},
      {KeyCode::Period, Command::FasterTime},   {KeyCode::Comma, Command::SlowerTime},
      {KeyCode::Slash, Command::RealTime},      {KeyCode::KeyT, Command::TimeNow},
      {KeyCode::BracketRight, Command::ExposureUp}, {KeyCode::BracketLeft, Command::ExposureDown},
      {KeyCode::Equal, Command::BrighterStars}, {KeyCode::NumpadAdd, Command::BrighterStars},
      {KeyCode::Minus, Command::DimmerStars},   {KeyCode::NumpadSubtract, Command::DimmerStars},
      {KeyCode::KeyO, Command::ToggleOrbits},   {KeyCode::KeyK, Command::ToggleLabels},
      {KeyCode::F1, Command::ToggleHelp},       {KeyCode::F2, Command::ToggleHud},
      {KeyCode::F10, Command::ToggleMenu},      {KeyCode::F3, Command::OpenSearch},
      {KeyCode::F5, Command::AddBookmark},      {KeyCode::F12, Command::Screenshot},
      {KeyCode::Backspace, Command::ClearSelection}, {KeyCode::F11, Command::ToggleFullscreen},
  };
  for (const Row& row : rows) {
    // Control changes nothing but KeyF.
    EXPECT_EQ(key_command(row.key, false), row.code) << int(row.key);
    EXPECT_EQ(key_command(row.key, true), row.code) << int(row.key);
  }
  EXPECT_EQ(key_command(KeyCode::KeyF, true), Command::OpenSearch);
  for (KeyCode free : {KeyCode::KeyF, KeyCode::KeyW, KeyCode::KeyA, KeyCode::KeyS, KeyCode::KeyD, KeyCode::KeyR,
                       KeyCode::KeyQ, KeyCode::KeyE, KeyCode::ArrowUp, KeyCode::ShiftLeft, KeyCode::ControlLeft}) {
    EXPECT_EQ(key_command(free, false), std::nullopt) << int(free);
  }
}

struct SearchBoxFixture : test::AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app->ui.toast.reset();
  }

  // A key as the window delivers it: the key, then the text it typed.
  void press(KeyCode key, std::string text = {}, bool repeat = false) {
    handle_input_event(*app, event::Key{KeyEvent{key, true, repeat}});
    if (!text.empty()) handle_input_event(*app, event::Text{std::move(text)});
  }
  void type(const std::string& text) {
    for (char c : text) press(KeyCode::KeyA, std::string(1, c));
  }
  void input(SearchKey key) { search_box_input(*app, static_cast<uint32_t>(key)); }
};

TEST_F(SearchBoxFixture, ControlFAndF3OpenTheBoxButFAloneDoesNot) {
  press(KeyCode::KeyF);
  EXPECT_FALSE(app->ui.search_query);
  app->input.ctrl_down = true;
  press(KeyCode::KeyF);
  EXPECT_EQ(app->ui.search_query, "");
  input(SearchKey::Close);
  app->input.ctrl_down = false;
  press(KeyCode::F3);
  EXPECT_EQ(app->ui.search_query, "");
}

TEST_F(SearchBoxFixture, TypeMarsAndFlyThere) {
  press(KeyCode::F3);
  type("mars");
  EXPECT_EQ(app->ui.search_query, "mars");
  ASSERT_EQ(app->ui.search_results.size(), 1u);
  EXPECT_EQ(app->ui.search_results[0].label, "Mars  (Desert world)");
  press(KeyCode::Enter);
  EXPECT_FALSE(app->ui.search_query);
  SelectionTarget mars = SelectionTarget::body_target(ObjectId::named(0), 4);
  EXPECT_EQ(app->targets.selected, mars);
  EXPECT_EQ(app->targets.autopilot.target, mars);
  EXPECT_EQ(app->ui.toast->text, "Autopilot: flying to Mars");
}

// "a", the ISO key beside left Shift (no key code here: only its text comes),
// "b": every text is typed, and a text that does not follow its key straight
// away is typed all the same.
TEST_F(SearchBoxFixture, TextFromAKeyWithoutAKeyCodeIsTyped) {
  press(KeyCode::F3);
  press(KeyCode::KeyA, "a");
  handle_input_event(*app, event::Text{"<"});
  handle_input_event(*app, event::Key{KeyEvent{KeyCode::KeyB, true, false}});
  handle_input_event(*app, event::PointerMoved{10, 10});
  handle_input_event(*app, event::Text{"b"});
  EXPECT_EQ(app->ui.search_query, "a<b");
  // With the box closed, text types nothing and the key runs its command alone.
  search_box_input(*app, static_cast<uint32_t>(SearchKey::Close));
  press(KeyCode::KeyJ, "j");
  EXPECT_FALSE(app->ui.search_query);
}

TEST_F(SearchBoxFixture, EscapeClosesTheBoxOrGoesBack) {
  press(KeyCode::F3);
  type("ea");
  ASSERT_FALSE(app->ui.search_results.empty());
  press(KeyCode::Escape);
  EXPECT_FALSE(app->ui.search_query);
  EXPECT_FALSE(app->ui.search_results.empty());  // kept until the next search
  EXPECT_FALSE(app->flags.menu_open);
  press(KeyCode::Escape);
  EXPECT_TRUE(app->flags.menu_open);
}

TEST_F(SearchBoxFixture, AcceptWithoutResultsKeepsTheBoxOpen) {
  press(KeyCode::F3);
  type("zzzz");
  EXPECT_TRUE(app->ui.search_results.empty());
  press(KeyCode::Enter);
  EXPECT_EQ(app->ui.search_query, "zzzz");
  EXPECT_FALSE(app->targets.autopilot.target);
  search_box_input(*app, 'x');  // closed boxes take nothing
  input(SearchKey::Close);
  search_box_input(*app, 'x');
  EXPECT_FALSE(app->ui.search_query);
}

TEST_F(SearchBoxFixture, PreviousAndNextStayInRange) {
  press(KeyCode::F3);
  input(SearchKey::Next);
  EXPECT_EQ(app->ui.search_selected, 0u);
  type("a");  // bodies and named stars with an "a"
  size_t n = app->ui.search_results.size();
  ASSERT_GT(n, 2u);
  input(SearchKey::Previous);
  EXPECT_EQ(app->ui.search_selected, 0u);
  for (size_t i = 0; i < n + 3; ++i) input(SearchKey::Next);
  EXPECT_EQ(app->ui.search_selected, n - 1);
  input(SearchKey::Previous);
  EXPECT_EQ(app->ui.search_selected, n - 2);
  SelectionTarget chosen = app->ui.search_results[n - 2].target;
  input(SearchKey::Accept);
  EXPECT_EQ(app->targets.selected, chosen);
}

TEST_F(SearchBoxFixture, QueryLengthAndBackspace) {
  press(KeyCode::F3);
  app->ui.search_query = std::string(39, 'q');
  search_box_input(*app, 0xE9);  // é, two bytes
  EXPECT_EQ(app->ui.search_query->size(), 41u);
  app->ui.search_selected = 3;
  search_box_input(*app, 'x');  // refused, but the search runs again
  EXPECT_EQ(app->ui.search_query->size(), 41u);
  EXPECT_EQ(app->ui.search_selected, 0u);
  input(SearchKey::Backspace);
  EXPECT_EQ(*app->ui.search_query, std::string(39, 'q'));

  app->ui.search_query = "mars\xF0\x9F\x8C\x8D";
  input(SearchKey::Backspace);
  EXPECT_EQ(app->ui.search_query, "mars");
  EXPECT_EQ(app->ui.search_results.size(), 1u);
  app->ui.search_query = "";
  input(SearchKey::Backspace);
  EXPECT_EQ(app->ui.search_query, "");
}

TEST_F(SearchBoxFixture, OnlyCharactersAreTyped) {
  press(KeyCode::F3);
  for (uint32_t refused : {0x0u, 0x1Fu, 0x7Fu, 0x80u, 0x9Fu, 0xD800u, 0xDFFFu, 0x110005u, 0xFFFFFFFFu}) {
    search_box_input(*app, refused);
    EXPECT_EQ(app->ui.search_query, "") << refused;
  }
  for (uint32_t typed : {0x20u, 0x7Eu, 0xA0u, 0xD7FFu, 0xE000u, 0x10FFFFu}) EXPECT_TRUE(search_char_printable(typed));
}

TEST_F(SearchBoxFixture, HeldKeysNeverRepeatACommand) {
  app->targets.selected.reset();
  press(KeyCode::Space);
  EXPECT_TRUE(app->clock.paused);
  press(KeyCode::Space, {}, true);
  EXPECT_TRUE(app->clock.paused);
}

// The whole list comes from the "object-search" worker and is taken by a
// later frame; the part found at once is its beginning.
TEST_F(SearchBoxFixture, TheWholeListArrivesFromTheWorker) {
  auto stars = std::make_shared<const StarList>(
      generate_star_batch({SUN_POSITION_LY, 3000, 0}, build_bright_star_mix(), nullptr).stars);
  app->stream.local_stars = stars;
  press(KeyCode::F3);
  type("Ea");
  const SearchScope scope{.system = &*app->current_system, .local_stars = stars.get(), .seed = universe_seed()};
  const std::vector<SearchResult> whole = search_objects("Ea", scope);
  ASSERT_GT(whole.size(), 1u);
  ASSERT_FALSE(app->ui.search_results.empty());  // Earth at once
  EXPECT_EQ(app->ui.search_results[0].label, whole[0].label);
  for (int wait = 0; app->ui.search_pending && wait < 10000; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    take_search_answers(*app);
  }
  ASSERT_FALSE(app->ui.search_pending);
  ASSERT_EQ(app->ui.search_results.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(app->ui.search_results[i].label, whole[i].label) << i;
}

// The worker's channel ends held by the test, which answers the requests
// itself and in any order.
struct HeldSearchFixture : SearchBoxFixture {
  Receiver<SearchRequest> requests;
  Sender<SearchAnswer> answers;
  std::shared_ptr<const StarList> stars;

  void SetUp() override {
    SearchBoxFixture::SetUp();
    hold_worker();
  }

  // The worker's ends on new channels, and the streamed stars beside the Sun.
  void hold_worker() {
    auto [request_tx, request_rx] = make_channel<SearchRequest>();
    auto [answer_tx, answer_rx] = make_channel<SearchAnswer>();
    requests = std::move(request_rx);
    answers = std::move(answer_tx);
    app->search_worker = SearchWorkerEnds{std::move(request_tx), std::move(answer_rx)};
    stars = std::make_shared<const StarList>(
        generate_star_batch({SUN_POSITION_LY, 3000, 0}, build_bright_star_mix(), nullptr).stars);
    app->stream.local_stars = stars;
  }

  SearchRequest next_request() {
    std::optional<SearchRequest> r = requests.try_recv();
    EXPECT_TRUE(r);
    return r ? std::move(*r) : SearchRequest{};
  }
  void answer(const SearchRequest& request) { answers.send(*answer_search(request)); }
  // Every request waiting answered, as the worker answers it.
  void answer_all() {
    while (std::optional<SearchRequest> r = requests.try_recv()) answer(*r);
  }
  void frame() { update_frame(*app, InputSnapshot{}, 1280, 720, 1.0 / 60, 1.0f); }
  std::vector<SearchResult> whole_list(std::string_view query) const {
    return search_objects(query, {.system = app->current_system ? &*app->current_system : nullptr,
                                  .local_stars = stars.get(),
                                  .seed = universe_seed()});
  }
  // An answer of one line that names the query it answers.
  void answer_as(const SearchRequest& request) {
    answers.send({request.generation, {{"for " + request.query, SelectionTarget::star_target(ObjectId::named(1))}}});
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const SearchResult& r : app->ui.search_results) out.push_back(r.label);
    return out;
  }
};

// A key costs the window only the system's bodies and the named stars: the
// streamed stars are searched by the worker.
TEST_F(HeldSearchFixture, AKeyLeavesTheStreamedStarsToTheWorker) {
  press(KeyCode::F3);
  type("kc");
  EXPECT_TRUE(app->ui.search_results.empty());
  EXPECT_TRUE(app->ui.search_pending);
  const SearchRequest request = next_request();
  EXPECT_EQ(request.query, "kc");
  EXPECT_EQ(request.local_stars, stars);
  EXPECT_FALSE(requests.try_recv());  // "k" alone looks no further
  answer(request);
  EXPECT_TRUE(take_search_answers(*app));
  EXPECT_FALSE(app->ui.search_pending);
  ASSERT_EQ(app->ui.search_results.size(), SEARCH_RESULT_LIMIT);
  EXPECT_TRUE(app->ui.search_results[0].label.starts_with("KCC ")) << app->ui.search_results[0].label;
}

TEST_F(HeldSearchFixture, AnOlderQuerysListNeverReplacesANewerOnes) {
  press(KeyCode::F3);
  type("kc");
  const SearchRequest older = next_request();
  type("x");
  const SearchRequest newer = next_request();
  EXPECT_GT(newer.generation, older.generation);
  // The older answer, before and after the newer one, changes nothing.
  answer_as(older);
  EXPECT_FALSE(take_search_answers(*app));
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(app->ui.search_pending);
  answer_as(newer);
  answer_as(older);
  EXPECT_TRUE(take_search_answers(*app));
  EXPECT_EQ(shown(), std::vector<std::string>{"for kcx"});
  answer_as(older);
  EXPECT_FALSE(take_search_answers(*app));
  EXPECT_EQ(shown(), std::vector<std::string>{"for kcx"});

  // Nor does an answer that comes after the box was closed, or reopened.
  type("c");
  const SearchRequest closed = next_request();
  input(SearchKey::Close);
  answer_as(closed);
  EXPECT_FALSE(take_search_answers(*app));
  press(KeyCode::F3);
  answer_as(closed);
  EXPECT_FALSE(take_search_answers(*app));
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(app->ui.search_pending);
}

// The frame takes the answer and draws its list.
TEST_F(HeldSearchFixture, AFrameTakesTheWholeList) {
  press(KeyCode::F3);
  type("kc");
  answer_as(next_request());
  update_frame(*app, InputSnapshot{}, 1280, 720, 1.0 / 60, 1.0f);
  EXPECT_EQ(shown(), std::vector<std::string>{"for kc"});
  EXPECT_FALSE(app->ui.search_pending);
}

// Moving through the part found at once survives the rest's arrival.
TEST_F(HeldSearchFixture, TheChosenRowStaysWhenTheRestArrives) {
  press(KeyCode::F3);
  type("an");  // Uranus, Titan, ... at once; then the streamed stars
  const size_t nearby = app->ui.search_results.size();
  ASSERT_GT(nearby, 1u);
  input(SearchKey::Next);
  const SelectionTarget chosen = app->ui.search_results[1].target;
  answer(next_request());
  EXPECT_TRUE(take_search_answers(*app));
  EXPECT_GE(app->ui.search_results.size(), nearby);
  EXPECT_EQ(app->ui.search_selected, 1u);
  EXPECT_EQ(app->ui.search_results[1].target, chosen);
}

// Keys typed faster than the worker answers count as if its list had come
// between them: Enter flies to the row it would choose then, and Up and Down
// move through the whole list.
TEST_F(HeldSearchFixture, KeysTypedInOneFrameChooseAsWithFramesBetween) {
  struct Case {
    const char* keys;     // words of text typed and key names, a name with "*n" pressed n times
    std::string query;    // at Enter
    std::optional<size_t> row;  // of the query's whole list; none: nothing chosen
  };
  const Case cases[] = {
      {"kc Enter", "kc", 0},
      {"kc Down Down Up Enter", "kc", 1},
      {"kc Up Down*3 Enter", "kc", 3},
      {"kc Down*20 Enter", "kc", SEARCH_RESULT_LIMIT - 1},
      // Rows found at once, and more behind them.
      {"an Down*11 Enter", "an", 11},
      // A new search starts again at its first row.
      {"kc Down Down Backspace c Down Enter", "kc", 1},
      {"zzzz Enter", "zzzz", std::nullopt},
  };
  struct Outcome {
    std::optional<std::string> query;
    std::optional<SelectionTarget> selected, autopilot;
  };
  auto run = [&](const Case& c, bool frames_between) {
    fresh_app();
    app->ui.toast.reset();
    hold_worker();
    press(KeyCode::F3);
    auto step = [&] {
      if (!frames_between) return;
      answer_all();
      frame();
    };
    const std::map<std::string, KeyCode, std::less<>> named = {
        {"Enter", KeyCode::Enter}, {"Up", KeyCode::ArrowUp}, {"Down", KeyCode::ArrowDown},
        {"Backspace", KeyCode::Backspace}};
    std::istringstream words(c.keys);
    for (std::string word; words >> word;) {
      const size_t star = word.find('*');
      const int times = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
      auto key = named.find(std::string_view(word).substr(0, star));
      if (key == named.end()) {
        for (char ch : word) {
          press(KeyCode::KeyA, std::string(1, ch));
          step();
        }
        continue;
      }
      for (int i = 0; i < times; ++i) {
        press(key->second);
        step();
      }
    }
    return Outcome{app->ui.search_query, app->targets.selected, app->targets.autopilot.target};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Outcome between = run(c, true);
    const std::vector<SearchResult> whole = whole_list(c.query);
    const Outcome at_once = run(c, false);
    if (c.row) {
      ASSERT_LT(*c.row, whole.size());
      if (c.query == "an") {
        ASSERT_LT(search_nearby("an", {.system = &*app->current_system}).size(), *c.row);
      }
      EXPECT_EQ(between.selected, whole[*c.row].target);
      EXPECT_FALSE(between.query);
    } else {
      EXPECT_EQ(between.query, c.query);
    }
    EXPECT_EQ(at_once.query, between.query);
    EXPECT_EQ(at_once.selected, between.selected);
    EXPECT_EQ(at_once.autopilot, between.autopilot);
  }
}

// Down before the rows arrive: the whole list shows its second row chosen.
TEST_F(HeldSearchFixture, ADownBeforeTheRowsArriveLandsOnTheSecondRow) {
  press(KeyCode::F3);
  type("kc");
  ASSERT_TRUE(app->ui.search_results.empty());
  press(KeyCode::ArrowDown);
  EXPECT_EQ(app->ui.search_selected, 0u);  // nothing listed yet
  answer_all();
  frame();
  const std::vector<SearchResult> whole = whole_list("kc");
  ASSERT_EQ(shown().size(), whole.size());
  EXPECT_EQ(app->ui.search_selected, 1u);
  EXPECT_EQ(app->ui.search_results[1].target, whole[1].target);
}

}  // namespace
}  // namespace kc
