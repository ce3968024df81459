#include "base/connection.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace kc {
namespace {

TEST(Connection, ClosedOnlyOnceThePeerHasGone) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  EXPECT_FALSE(connection_closed(ends[0]));
  // Unread data waiting is no hang-up, and asking leaves it in place.
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_FALSE(connection_closed(ends[0]));
  ::close(ends[1]);
  EXPECT_TRUE(connection_closed(ends[0]));
  char c = 0;
  EXPECT_EQ(::read(ends[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  ::close(ends[0]);
  EXPECT_TRUE(connection_closed(ends[0]));  // no longer a socket at all
  EXPECT_FALSE(connection_closed(-1));      // no connection to watch
}

}  // namespace
}  // namespace kc
