#include "app/run.h"

namespace kc {

Result<void> run() { return make_error("event loop: not available yet"); }

}  // namespace kc
