/*
 * Checks how filter text becomes a level for each log target, and how a word selects the colour
 * style. In a filter, a bare level sets the default and target=level covers that target and those
 * nested below it.
 */
#include "base/log.h"

#include <gtest/gtest.h>

namespace kc::log {
namespace {

TEST(LogFilter, DefaultShowsProgramInfoAndEveryonesWarnings) {
  Filter f = parse_filter(DEFAULT_FILTER);
  EXPECT_EQ(f.level_for("korvane_cosmos::data"), Level::Info);
  EXPECT_EQ(f.level_for("korvane_cosmos"), Level::Info);
  EXPECT_EQ(f.level_for("wgpu_core"), Level::Warn);
  // A prefix that is not a whole "::" segment does not match.
  EXPECT_EQ(f.level_for("korvane_cosmos_tools"), Level::Warn);
}

TEST(LogFilter, LongestTargetWins) {
  Filter f = parse_filter("error,korvane_cosmos=warn,korvane_cosmos::render=debug,korvane_cosmos::render::textures=off");
  EXPECT_EQ(f.level_for("korvane_cosmos::sim"), Level::Warn);
  EXPECT_EQ(f.level_for("korvane_cosmos::render"), Level::Debug);
  // No item names this target, so it takes the level of render, its longest matching prefix.
  EXPECT_EQ(f.level_for("korvane_cosmos::render::gpu"), Level::Debug);
  EXPECT_EQ(f.level_for("korvane_cosmos::render::textures"), Level::Off);
  EXPECT_EQ(f.level_for("other"), Level::Error);
}

TEST(LogFilter, BadItemsAreSkipped) {
  // Spaces around info are trimmed. An unknown level, a missing target and empty items are each
  // dropped without spoiling the rest.
  Filter f = parse_filter(" info , x=loud, =debug ,,");
  EXPECT_EQ(f.default_level, Level::Info);
  EXPECT_TRUE(f.items.empty());
}

TEST(LogStyle, OnlyExactLowerCaseWordsSwitch) {
  EXPECT_EQ(parse_style(nullptr), ColourStyle::Auto);
  EXPECT_EQ(parse_style("never"), ColourStyle::Never);
  EXPECT_EQ(parse_style("always"), ColourStyle::Always);
  EXPECT_EQ(parse_style("Never"), ColourStyle::Auto);
  EXPECT_EQ(parse_style(""), ColourStyle::Auto);
}

}  // namespace
}  // namespace kc::log
