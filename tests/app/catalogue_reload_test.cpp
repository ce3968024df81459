/*
 * Checks how the App reacts when a catalogue load ends. Each load raises a process-wide generation
 * counter, and take_catalogue_reload acts when the number kept in the App's frame state differs
 * from it. The tests therefore put new catalogues in the global slots first, raise the counter
 * through finish_load, and then make the call. They look at the streamed stars, the deep-sky list,
 * the current system and the targets, which all hold data derived from the old catalogues.
 */
#include "app/catalogue_reload.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/target_position.h"
#include "app_fixture.h"
#include "data/catalogues.h"
#include "data/deep_sky_catalogue.h"
#include "data/exoplanet_catalogue.h"
#include "data/star_catalogue.h"
#include "sim/catalogue_stars.h"
#include "sim/units.h"

namespace kc {
namespace {

// Installs a catalogue of one star at index 0, which the system test builds from. All the per-star
// arrays have one entry, so index 0 is valid in each of them.
struct CatalogueReload : test::AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    // The counter is global and earlier tests in the same process may have raised it. Without this
    // line an App that starts with another number would see a reload at once.
    app->frame.catalogue_generation = CATALOGUE_GENERATION.load();

    auto stars = std::make_shared<StarCatalogue>();
    stars->star_position = {{1, 2, 3}};
    stars->star_luminosity = {1};
    stars->star_temperature = {5800};
    stars->star_abs_magnitude = {4830};
    stars->star_class = {0};
    stars->star_flags = {2};
    stars->star_tycho = {{0, 0, 0}};
    star_catalogue_slot().set(stars);
  }
  // The slots outlive the fixture, so they are emptied here to keep one test's catalogues from
  // reaching the next.
  void TearDown() override {
    star_catalogue_slot().set(nullptr);
    exoplanet_slot().set(nullptr);
    deep_sky_slot().set(nullptr);
  }

  // What the loader does at the end of a load.
  void finish_load() { CATALOGUE_GENERATION.fetch_add(1); }
};

DeepSkyObject object(uint8_t shape, Vec3 position) {
  DeepSkyObject o;
  o.shape = shape;
  o.position = position;
  o.radius = 2;
  o.view_dir = {1, 0, 0};
  o.second_axis = {0, 0, 1};
  o.first_axis = {0, 1, 0};
  return o;
}

TEST_F(CatalogueReload, NothingBeforeALoadFinishes) {
  app->stream.request_in_flight = true;
  take_catalogue_reload(*app);
  EXPECT_TRUE(app->stream.request_in_flight);
  EXPECT_FALSE(app->flags.deep_sky_changed);
}

TEST_F(CatalogueReload, StreamsAgainAndRebuildsTheDeepSkyList) {
  deep_sky_slot().set(std::make_shared<const DeepSkyCatalogue>(
      DeepSkyCatalogue{object(OpenCluster, {1, 2, 3}), object(SpiralGalaxy, SUN_POSITION_LY + Vec3{0, 0, 1000})}));
  app->stream.request_in_flight = true;
  app->stream.local_stars = std::make_shared<const StarList>(std::vector<StarRecord>(1));
  app->stream.shown_list = 3;
  app->stream.arriving = StreamedStars{};  // made for the old catalogue: never shown
  app->stream.arriving_list = 4;
  finish_load();
  take_catalogue_reload(*app);
  EXPECT_EQ(app->frame.catalogue_generation, CATALOGUE_GENERATION.load());
  EXPECT_FALSE(app->stream.request_in_flight);
  EXPECT_TRUE(app->stream.local_stars->empty());
  EXPECT_EQ(app->stream.shown_list, 0u);  // no stars drawn
  EXPECT_FALSE(app->stream.arriving);
  EXPECT_TRUE(app->flags.sky_refresh);
  EXPECT_TRUE(app->flags.deep_sky_changed);
  ASSERT_EQ(app->lists.deep_sky_instances.size(), 1u);  // the open cluster is not drawn
  // The galaxy was placed 1000 ly from the Sun along z, so the instance holds its position
  // relative to the Sun.
  EXPECT_EQ(app->lists.deep_sky_instances[0].pos_r.z, 1000);

  // Without a deep-sky catalogue the list stays as it is.
  deep_sky_slot().set(nullptr);
  // The first reload set this flag; it is cleared so that the check after the second reload can
  // tell whether the list was rebuilt again.
  app->flags.deep_sky_changed = false;
  finish_load();
  take_catalogue_reload(*app);
  EXPECT_FALSE(app->flags.deep_sky_changed);
  EXPECT_EQ(app->lists.deep_sky_instances.size(), 1u);
}

TEST_F(CatalogueReload, RebuildsTheCurrentSystemFromTheNewExoplanets) {
  std::shared_ptr<const StarCatalogue> stars = star_catalogue();
  app->current_system = build_star_system(catalogue_star_record(*stars, 0));  // procedural without exoplanets
  const size_t procedural_bodies = app->current_system->bodies.size();
  app->targets.selected = SelectionTarget::body_target(app->current_system->star, 1);
  app->targets.followed = app->targets.selected;
  app->follow.follow_anchor = UniversePos{};

  ExoSystem system;
  // The planet count is chosen so that the body count must change: 3 procedural bodies get 3
  // planets, which makes 4 bodies with the star, and any other number gets 2 planets, which makes
  // 3.
  for (int i = 0; i < (procedural_bodies == 3 ? 3 : 2); ++i) {
    ExoPlanet p;
    p.name = "b";
    p.a = 0.1 * (i + 1);
    p.p = 10.0 * (i + 1);
    system.planets.push_back(p);
  }
  // The key 0 is the catalogue index of the star the current system was built from.
  exoplanet_slot().set(std::make_shared<const ExoplanetCatalogue>(ExoplanetCatalogue{{0, system}}));
  finish_load();
  take_catalogue_reload(*app);
  ASSERT_TRUE(app->current_system);
  // The extra body is the star itself, which is body 0.
  EXPECT_EQ(app->current_system->bodies.size(), system.planets.size() + 1);
  EXPECT_EQ(app->current_system->positions.size(), app->current_system->bodies.size());
  // Body numbers of the old system mean nothing in the new one.
  EXPECT_FALSE(app->targets.selected);
  EXPECT_FALSE(app->targets.followed);
  EXPECT_FALSE(app->follow.follow_anchor);
}

TEST_F(CatalogueReload, DeepSkyTargetsResolveThroughTheCatalogue) {
  const SelectionTarget target = SelectionTarget::deep_sky_target(1);
  EXPECT_FALSE(target_position(*app, target));
  deep_sky_slot().set(std::make_shared<const DeepSkyCatalogue>(
      DeepSkyCatalogue{object(EmissionNebula, {1, 2, 3}), object(SpiralGalaxy, {10, 20, 30})}));
  std::optional<TargetPlace> place = target_position(*app, target);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->position, universe_pos_from_ly({10, 20, 30}));
  EXPECT_EQ(place->radius, 2 * LIGHT_YEAR_M);
  // An index kept from a larger catalogue resolves to nothing.
  deep_sky_slot().set(std::make_shared<const DeepSkyCatalogue>(DeepSkyCatalogue{object(EmissionNebula, {1, 2, 3})}));
  EXPECT_FALSE(target_position(*app, target));
}

}  // namespace
}  // namespace kc
