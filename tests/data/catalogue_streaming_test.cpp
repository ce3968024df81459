// A pack's star catalogue as the star streamer and the names see it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "base/channel.h"
#include "data/catalogues.h"
#include "data/deep_sky_catalogue.h"
#include "data/exoplanet_catalogue.h"
#include "data/star_catalogue.h"
#include "pack_fixture.h"
#include "sim/catalogue_stars.h"
#include "sim/named_stars.h"
#include "sim/names.h"
#include "sim/star_streamer.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

// Stars are indexed 0 to 299, so the last named one is 290, the number that the stale-name test
// expects in the last alias.
constexpr uint32_t STAR_COUNT = 300;

// 300 faint stars within 60 ly of the Sun, every tenth one named, every
// seventh with a Tycho-2 identifier.
struct FixturePack {
  test::TempFolder folder;
  std::vector<test::StarFileRecord> stars;
  std::vector<test::NameFileEntry> names;

  // Writes both files before any test body runs. The fixed start value gives the same stars in
  // each run, so a failure can be repeated.
  FixturePack() {
    uint64_t state = 12345;
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Keeps the upper 53 bits, as many as a double holds exactly, so the result lies in [0, 1)
      // and never rounds up to 1.
      return double(state >> 11) / double(1ull << 53);
    };
    for (uint32_t i = 0; i < STAR_COUNT; ++i) {
      test::StarFileRecord r;
      // Each coordinate lies between -60 and 60, so a star in a corner can be 60 * sqrt(3) = 103.9
      // away; the radius check below uses that bound.
      r.equatorial = {float(next() * 120 - 60), float(next() * 120 - 60), float(next() * 120 - 60)};
      r.temperature = static_cast<uint16_t>(3000 + next() * 6000);
      r.abs_magnitude = static_cast<int16_t>(9000 + next() * 6000);  // too faint to be kept for brightness alone
      if (i % 7 == 3) r.tycho = {static_cast<uint16_t>(100 + i), 42}, r.tycho_third = 1;
      stars.push_back(r);
      // Two names per star, written in star order: 30 named stars make 60 names.
      if (i % 10 == 0) names.push_back({i, {"Fixture " + std::to_string(i), "Alias " + std::to_string(i)}});
    }
    test::write_file(folder.path() / "stars.bin", test::stars_file(stars));
    test::write_file(folder.path() / "names.bin", test::names_file(names));
  }
};

// Built on the first call and shared by the later ones. That call comes from a worker thread,
// which is fine for a local static because its initialisation is guarded by the language.
const BrightStarMix& mix() {
  static const BrightStarMix m = build_bright_star_mix();
  return m;
}

// One batch from the worker loop, which picks the catalogue by the seed.
StarBatch stream_once(const StarRequest& request) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  std::thread worker([rx = std::move(request_rx), tx = std::move(batch_tx)]() mutable {
    run_star_streamer(rx, tx, mix());
  });
  EXPECT_TRUE(request_tx.send(request));
  std::optional<StarBatch> batch = batch_rx.recv();
  { Sender<StarRequest> closing = std::move(request_tx); }
  // Leaving the block above destroyed the last request sender. The join relies on that closed
  // channel to end the worker's loop; with the sender still open it could wait forever.
  worker.join();
  return batch ? std::move(*batch) : StarBatch{};
}

// Loads the fixture pack into the process-wide catalogue slot around each test. The pack is a
// member, so its files are on disk before SetUp reads them.
class CatalogueStreaming : public ::testing::Test {
 protected:
  void SetUp() override {
    // Compared with the value before the load, since other tests in the same process may already
    // have raised the counter.
    const uint32_t before = CATALOGUE_GENERATION.load();
    load_catalogues(pack_.folder.path());
    EXPECT_EQ(CATALOGUE_GENERATION.load(), before + 1);  // although both JSON files are missing
    ASSERT_TRUE(star_catalogue());
  }
  void TearDown() override {
    // The slot and the seed outlive this object, so both are put back for whichever test runs
    // next.
    star_catalogue_slot().set(nullptr);
    set_universe_seed(0);
  }
  FixturePack pack_;
};

TEST_F(CatalogueStreaming, SeedZeroStreamsTheCatalogueInPlaceOfBuiltInStars) {
  // The last value is the seed: 0 selects the loaded catalogue, while the test for other seeds
  // sends 7.
  const StarRequest request{SUN_POSITION_LY, 20000, 0};
  StarBatch batch = stream_once(request);
  std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
  ASSERT_EQ(catalogue->star_count(), STAR_COUNT);

  // Collects distinct indices, so a size of 300 at the end means that no fixture star was left
  // out.
  std::set<uint32_t> catalogue_stars;
  for (const StarRecord& star : batch.stars) {
    switch (star.id.tag) {
      case ObjectId::Named:
        // Only the Sun and the black holes stay; the catalogue holds the others.
        EXPECT_TRUE(star.id.row == 0 || star.star_class == StarClass::BlackHole) << star.id.row;
        break;
      case ObjectId::Catalogue: {
        catalogue_stars.insert(star.id.index);
        // Compared exactly: the index in the id must lead back to the very position that was
        // streamed.
        EXPECT_EQ(star.position, catalogue_star_position(*catalogue, star.id.index));
        break;
      }
      default:
        EXPECT_GE(length(star.position - SUN_POSITION_LY), 15.0);  // the catalogue covers the Sun's surroundings
        break;
    }
  }
  // Every fixture star lies inside the sampling radius.
  ASSERT_GT(batch.radius, 60 * std::sqrt(3.0));
  EXPECT_EQ(catalogue_stars.size(), STAR_COUNT);

  for (const StarRecord& star : batch.stars) {
    if (star.id.tag != ObjectId::Catalogue) continue;
    const uint32_t i = star.id.index;
    // A name wins over a Tycho-2 identifier, and that over the plain number. Star 10 meets both
    // conditions and reads "Fixture 10", star 17 reads "TYC 117-42-1" and star 1 reads "Star 1".
    std::string want = i % 10 == 0  ? "Fixture " + std::to_string(i)
                       : i % 7 == 3 ? fmt::format("TYC {}-42-1", 100 + i)
                                    : fmt::format("Star {}", i);
    EXPECT_EQ(star_display_name(star), want);
    if (i == 20) {
      EXPECT_EQ(catalogue_star_names(*catalogue, i), (std::vector<std::string>{"Fixture 20", "Alias 20"}));
    }
  }
}

TEST_F(CatalogueStreaming, OtherSeedsIgnoreTheCatalogue) {
  StarBatch batch = stream_once(StarRequest{SUN_POSITION_LY, 20000, 7});
  size_t named = 0;
  for (const StarRecord& star : batch.stars) {
    EXPECT_NE(star.id.tag, ObjectId::Catalogue);
    named += star.id.tag == ObjectId::Named;
  }
  // With another seed the whole built-in list is back, including the stars that the catalogue
  // replaces under seed 0.
  EXPECT_EQ(named, NAMED_STARS.size());
}

TEST_F(CatalogueStreaming, StaleNameNumbersReadNothing) {
  std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
  // The first number past the end. The largest 32-bit value is tried as well, because a bounds
  // check that adds one to it would wrap to 0.
  const uint32_t names = static_cast<uint32_t>(catalogue->name_count());
  EXPECT_EQ(catalogue_name_at(*catalogue, names - 1), "Alias 290");
  EXPECT_EQ(catalogue_name_at(*catalogue, names), "");
  EXPECT_EQ(catalogue_name_at(*catalogue, 0xFFFFFFFFu), "");
}

TEST(CatalogueLoad, UnplacedStarsAreNeverStreamed) {
  test::TempFolder pack;
  std::vector<test::StarFileRecord> stars(4);
  stars[0].equatorial = {1, 0, 0};
  stars[1].equatorial = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  stars[2].equatorial = {0, 0, std::numeric_limits<float>::infinity()};
  stars[3].equatorial = {0, 1, 0};
  for (test::StarFileRecord& r : stars) r.abs_magnitude = -9000;  // bright enough to show from anywhere
  test::write_file(pack.path() / "stars.bin", test::stars_file(stars));
  load_catalogues(pack.path());
  ASSERT_TRUE(star_catalogue());
  std::set<uint32_t> streamed;
  // Streams from two places and merges the results, so an unplaced star that shows up from either
  // one fails the test.
  for (const Vec3& camera : {SUN_POSITION_LY, Vec3{0, 0, 0}}) {
    for (const StarRecord& star : stream_once(StarRequest{camera, 20000, 0}).stars) {
      if (star.id.tag == ObjectId::Catalogue) streamed.insert(star.id.index);
    }
  }
  // The good stars keep their file indices 0 and 3; dropping the two between them must not
  // renumber the rest.
  EXPECT_EQ(streamed, (std::set<uint32_t>{0, 3}));
  star_catalogue_slot().set(nullptr);
}

TEST(CatalogueLoad, AStarsFileThatIsNoFileLeavesTheOtherCatalogues) {
  for (test::NotAFile kind : test::NOT_FILES) {
    test::TempFolder pack;
    test::make_not_a_file(pack.path() / "stars.bin", kind);
    test::write_file(pack.path() / "exoplanets.json", R"({"systems": [{"star": 1, "planets": [{"name": "b"}]}]})");
    test::write_file(pack.path() / "dso.json", R"({"objects": [{"d": 2, "n": ["M 31"]}]})");
    // Emptied in each round, so the catalogues found afterwards come from this load and not from
    // the previous kind.
    exoplanet_slot().set(nullptr);
    deep_sky_slot().set(nullptr);
    load_catalogues(pack.path());
    EXPECT_EQ(star_catalogue(), nullptr) << test::not_a_file_name(kind);
    ASSERT_TRUE(exoplanet_catalogue()) << test::not_a_file_name(kind);
    EXPECT_EQ(exoplanet_catalogue()->size(), 1u);
    ASSERT_TRUE(deep_sky_catalogue()) << test::not_a_file_name(kind);
    EXPECT_EQ(deep_sky_catalogue()->size(), 1u);
  }
  exoplanet_slot().set(nullptr);
  deep_sky_slot().set(nullptr);
}

}  // namespace
}  // namespace kc
