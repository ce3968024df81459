// The fuzz targets run the readers on the calling thread alone, so their
// worker pools never start a helper. The program's helpers start through
// spawn_thread, whose crash reports need std::source_location, which clang 14
// does not offer with this standard library.

#include <stdexcept>

#include "base/worker_pool.h"

namespace kc::detail {

std::thread start_pool_helper(const std::string&, std::function<void()>) {
  throw std::runtime_error("no helper threads in the fuzz targets");
}

}  // namespace kc::detail
