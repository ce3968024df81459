#pragma once
// Whether the other end of a socket has gone away, asked without reading from
// it (the socket may belong to a library that reads it itself).

namespace kc {

// True when the peer of the connected socket `fd` has closed or the socket
// has failed; false for a live connection and for a negative `fd`.
bool connection_closed(int fd);

}  // namespace kc
