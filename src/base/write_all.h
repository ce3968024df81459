#pragma once
// Writing a whole buffer to a POSIX file descriptor.

#include <cstddef>
#include <string_view>

namespace kc {

// Writes all size bytes, again after a signal interrupts the call; false with
// errno set when the descriptor takes no more. Safe in a signal handler.
bool write_all(int fd, const void* data, size_t size);
inline bool write_all(int fd, std::string_view data) { return write_all(fd, data.data(), data.size()); }

}  // namespace kc
