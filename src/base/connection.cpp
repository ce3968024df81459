/*
 * Polls once with a zero timeout, so it never waits; a failed poll counts as open.
 */
#include "base/connection.h"

#include <poll.h>

namespace kc {

bool connection_closed(int fd) {
  if (fd < 0) return false;
  pollfd p{.fd = fd, .events = POLLRDHUP, .revents = 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace kc
