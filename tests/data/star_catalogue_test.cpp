#include "data/star_catalogue.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(StarCatalogueSlot, EmptyUntilPublished) {
  EXPECT_EQ(star_catalogue(), nullptr);
  auto catalogue = std::make_shared<StarCatalogue>();
  catalogue->star_position.push_back({1, 2, 3});
  star_catalogue_slot().set(catalogue);
  std::shared_ptr<const StarCatalogue> held = star_catalogue();
  EXPECT_EQ(held, catalogue);
  star_catalogue_slot().set(std::make_shared<StarCatalogue>());  // a reload replaces it whole
  EXPECT_EQ(held->star_count(), 1u);                            // readers keep their copy
  EXPECT_EQ(star_catalogue()->star_count(), 0u);
  star_catalogue_slot().set(nullptr);
}

}  // namespace
}  // namespace kc
