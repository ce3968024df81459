/*
 * Checks that the table of map files mirrors the textures of the pack it is handed, entry by
 * entry, and is rebuilt or emptied when that pack changes or goes away.
 */
#include "app/planet_map_table.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(PlanetMapTable, FollowsThePublishedPack) {
  PlanetMapTable table;
  EXPECT_EQ(planet_map_files(table, nullptr), nullptr);

  auto pack = std::make_shared<DataPackInfo>();
  pack->textures.resize(2);
  pack->textures[0].color = "/pack/textures/earth.ktx";
  pack->textures[0].clouds = "/pack/textures/earth-clouds.ktx";
  pack->textures[1].ring = "/pack/textures/saturn-ring.ktx";
  const std::vector<PlanetMapFiles>* files = planet_map_files(table, pack);
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[0].color, pack->textures[0].color);
  EXPECT_EQ((*files)[0].clouds, pack->textures[0].clouds);
  EXPECT_FALSE((*files)[0].aux);
  EXPECT_EQ((*files)[1].ring, pack->textures[1].ring);
  EXPECT_FALSE((*files)[1].color);

  // Another pack replaces the table whole; none empties it.
  auto other = std::make_shared<DataPackInfo>();
  // One texture where the first pack had two: a size of 1 shows that no entry of the old pack
  // stays behind.
  other->textures.resize(1);
  EXPECT_EQ(planet_map_files(table, other)->size(), 1u);
  EXPECT_EQ(planet_map_files(table, nullptr), nullptr);
  EXPECT_TRUE(table.files.empty());
}

}  // namespace
}  // namespace kc
