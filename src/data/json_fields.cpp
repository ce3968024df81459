#include "data/json_fields.h"

namespace kc {

using nlohmann::json;

const json* json_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> json_number(const json& object, const char* key) {
  const json* v = json_member(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<double> json_positive(const json& object, const char* key) {
  std::optional<double> v = json_number(object, key);
  if (v && *v > 0) return v;
  return std::nullopt;
}

std::string json_text(const json& object, const char* key) {
  const json* v = json_member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

Result<json> parse_top_level_array(std::string_view text, const char* key) {
  Result<json> root = parse_json_text(text);
  if (!root) return root.error();
  // find() on anything but an object finds nothing.
  auto array = root->find(key);
  if (array == root->end() || !array->is_array()) return make_error("no {}", key);
  // The rest of the document is dropped, so the array moves out instead of being copied.
  return std::move(*array);
}

}  // namespace kc
