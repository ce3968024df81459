#pragma once
// Reading a pack's files: whole files as bytes or as UTF-8 text, and JSON text
// whose error names the line and column where reading stopped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kc {

// A whole file's bytes. The buffer is not cleared before the read, so each
// page is touched once, by the read itself.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<const uint8_t> span() const { return {data.get(), size}; }
};

// The whole file; fails with the system's error text.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path);

// The whole file as text; fails with the system's error text or when the bytes
// are not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Parses JSON; fails with "{reason} at line {} column {}", the line and column
// (both from 1, the column in bytes) of the character where the reader stopped.
Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kc
