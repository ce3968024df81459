#pragma once
// Typed fields of the pack's JSON catalogues, and the read-parse-publish step
// they share. A field of the wrong type reads as absent, so one odd entry never
// costs the rest of its file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/result.h"
#include "base/shared_slot.h"
#include "data/pack_files.h"

namespace kc {

// The member `key` of a JSON object; null when absent or when `object` is not an object.
const nlohmann::json* json_member(const nlohmann::json& object, const char* key);

// The member as a number; nothing when absent or not a number.
std::optional<double> json_number(const nlohmann::json& object, const char* key);

// The member as a number above zero; nothing otherwise.
std::optional<double> json_positive(const nlohmann::json& object, const char* key);

// The member as a string; empty when absent or not a string.
std::string json_text(const nlohmann::json& object, const char* key);

// The array `key` of a document's top-level object. Fails with the JSON
// reader's text (with line and column) or "no {key}".
Result<nlohmann::json> parse_top_level_array(std::string_view text, const char* key);

// Reads `file` of the folder, parses it with parse(text, note) and publishes
// the result in `slot`. A failure is logged as "{what}: {file}: {reason}" when
// the file cannot be read, "{what}: {reason}" when it does not parse, and
// leaves the slot as it was; a note the parser leaves about values it had to
// change is logged as "{what}: {file}: {note}". Returns whether a catalogue
// was published.
template <typename Catalogue, typename Parse>
bool load_json_catalogue(const std::filesystem::path& folder, const char* file, const char* what, Parse parse,
                         SharedSlot<Catalogue>& slot) {
  Result<std::string> source = read_text_file(folder / file);
  if (!source) {
    KC_WARN(target::DATA, "{}: {}: {}", what, file, source.message());
    return false;
  }
  std::string note;
  Result<Catalogue> catalogue = parse(std::string_view(*source), note);
  if (!catalogue) {
    KC_WARN(target::DATA, "{}: {}", what, catalogue.message());
    return false;
  }
  if (!note.empty()) KC_WARN(target::DATA, "{}: {}: {}", what, file, note);
  slot.set(std::make_shared<const Catalogue>(std::move(catalogue).value()));
  return true;
}

}  // namespace kc
