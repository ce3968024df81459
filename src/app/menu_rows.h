#pragma once
// The setting rows of the menu pages: for each row its label, its control,
// the range or options, the scale and formatter of a slider, and the setting
// it edits. The pages draw these tables; the tests read them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/settings.h"
#include "ui/format.h"

namespace kc {

enum class RowControl : uint8_t { Slider, Choice, Toggle };

using RowSetting = std::variant<double Settings::*, uint32_t Settings::*, bool Settings::*>;

struct SettingRow {
  std::string_view label;
  RowControl control = RowControl::Toggle;
  RowSetting field;
  // Slider: the range, the mapping and the value's text.
  double min = 0, max = 0;
  bool log = false;
  ValueFormatter format = nullptr;
  // Choice: the option labels. A choice stores the option index, unless
  // stored lists the value each option stands for.
  std::span<const std::string> options;
  std::span<const uint32_t> stored;
};

// The rows of the three pages that hold nothing but settings, row 0 first.
std::span<const SettingRow> graphics_rows();
std::span<const SettingRow> display_rows();
std::span<const SettingRow> controls_rows();
// The setting rows of the Simulation page, from row 1 on, and of the Updates
// page, from row 4 on.
std::span<const SettingRow> simulation_rows();
std::span<const SettingRow> updates_rows();
inline constexpr int SIMULATION_FIRST_SETTING_ROW = 1;
inline constexpr int UPDATES_FIRST_SETTING_ROW = 4;

// The option a choice shows for a setting value. With stored values, the
// option whose value it is, else the last option (every unlisted value shows
// the last one).
uint32_t choice_index(const SettingRow& row, uint32_t value);
// The setting value of option index.
uint32_t choice_value(const SettingRow& row, uint32_t index);

// The six lines of key help below the Controls rows.
std::span<const std::string_view> controls_help_lines();
// The three notes below the Simulation rows.
std::span<const std::string_view> simulation_notes();

}  // namespace kc
