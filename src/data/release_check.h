#pragma once
// The two release jobs as plain functions of a client, a feed URL and an
// executable path, so they can be run against any server and any file; the
// thread bodies in release.h call them with the program's own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "data/https_agent.h"
#include "data/release.h"

namespace kc {

// Fetches the feed and says whether a newer release exists. A release whose
// digest is that of the installed executable (when a path is given) is no
// newer, whatever version it names.
UpdateMessage check_release(const HttpsAgent& agent, std::string_view feed_url,
                            const std::filesystem::path& installed = {});

// The largest executable an install accepts, in decoded bytes.
inline constexpr uint64_t LARGEST_EXECUTABLE = uint64_t{512} << 20;

// Downloads the release beside exe, verifies it and renames it over exe.
// Sends any number of Progress messages, then one Installed or Failed; or
// only UpToDate, with nothing downloaded, when exe already has the release's
// digest. A download of more than largest bytes fails.
void install_release(const HttpsAgent& agent, const ReleaseInfo& release, const std::filesystem::path& exe,
                     const std::function<void(UpdateMessage)>& send, uint64_t largest = LARGEST_EXECUTABLE);

}  // namespace kc
