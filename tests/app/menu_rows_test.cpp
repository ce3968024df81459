/*
 * Checks both directions of the mapping between a stored setting and the option index its menu row
 * shows. Rows that store real values look them up, while the tone mapping row passes its number
 * through, even 9.
 */
#include "app/menu_rows.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

// A missing label fails the test but still yields the first row, so the reference stays valid as
// long as the table isn't empty.
const SettingRow& row_named(std::span<const SettingRow> rows, std::string_view label) {
  for (const SettingRow& r : rows) {
    if (r.label == label) return r;
  }
  ADD_FAILURE() << "no row " << label;
  return rows.front();
}

TEST(MenuRows, ChoicesThatStoreValuesShowUnlistedValuesAsTheLastOption) {
  const SettingRow& sky = row_named(graphics_rows(), "Sky resolution");
  const SettingRow& fps = row_named(graphics_rows(), "Frame rate limit");
  const SettingRow& tone = row_named(graphics_rows(), "Tone mapping");
  struct Case {
    const SettingRow* row;
    uint32_t value, index;
  };
  // An unlisted 700 shows index 2, not that of the nearest size.
  const Case shown[] = {
      {&sky, 512, 0}, {&sky, 1024, 1}, {&sky, 2048, 2}, {&sky, 768, 2}, {&sky, 700, 2},
      {&fps, 0, 0},   {&fps, 30, 1},   {&fps, 144, 4},  {&fps, 240, 5}, {&fps, 75, 5},
      {&tone, 2, 2},  {&tone, 9, 9},
  };
  for (const Case& c : shown) EXPECT_EQ(choice_index(*c.row, c.value), c.index) << c.row->label << " " << c.value;

  const Case stored[] = {
      {&sky, 512, 0}, {&sky, 1024, 1}, {&sky, 2048, 2}, {&fps, 0, 0}, {&fps, 144, 4}, {&fps, 240, 5}, {&tone, 3, 3},
  };
  for (const Case& c : stored) EXPECT_EQ(choice_value(*c.row, c.index), c.value) << c.row->label << " " << c.index;
}

}  // namespace
}  // namespace kc
