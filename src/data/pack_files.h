#pragma once
// Reading a pack's files: regular files only, each read bounded, as bytes
// (base/regular_file.h) or as UTF-8 text, and JSON text whose error names the
// line and column where reading stopped.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/regular_file.h"
#include "base/result.h"

namespace kc {

// The largest JSON file of a pack that is read (the manifest and the
// catalogues): the real ones are a few MiB.
inline constexpr uint64_t PACK_TEXT_LIMIT = uint64_t(64) << 20;

// Objects and arrays nested deeper than this fail to parse: the pack's files
// nest a few levels, and each level of a hostile file costs memory.
inline constexpr size_t JSON_DEPTH_LIMIT = 256;

// A pack's binary file, opened and read as base/regular_file.h reads outside
// files.
using PackFile = RegularFile;

// The whole file as text, as read_file_bytes reads it; a file above
// PACK_TEXT_LIMIT fails with "larger than the 64 MiB limit", one that is not
// valid UTF-8 with "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

// Whether a read failed because the file was refused (not a regular file, or
// above its limit) rather than missing or unreadable.
bool is_refused_file(const Error& error);

// Parses JSON; fails with "{reason} at line {} column {}", the line and column
// (both from 1, the column in bytes) of the character where the reader
// stopped. Nesting deeper than JSON_DEPTH_LIMIT fails with "nesting deeper
// than 256 levels".
Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kc
