#include "base/utf8.h"

namespace kc {

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  size_t run = 0;  // start of the pending run of well-formed bytes
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    if (decode_utf8(bytes, i).valid) continue;
    out.append(bytes.substr(run, start - run));
    out += "\xEF\xBF\xBD";
    run = i;
  }
  out.append(bytes.substr(run));
}

}  // namespace kc
