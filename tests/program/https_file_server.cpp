// A static HTTPS file server on 127.0.0.1 that plays the release site in the
// self-update test:
//
//   https_file_server <cert.pem> <key.pem> <port> <folder> <log>
//
// serves the files of <folder>, appends "<method> <path> <status>" to <log>
// for every request, and prints "ready" once it listens. Exits with status 3
// when the port is taken.

#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: https_file_server <cert.pem> <key.pem> <port> <folder> <log>\n");
    return 2;
  }
  httplib::SSLServer server(argv[1], argv[2]);
  if (!server.is_valid()) {
    std::fprintf(stderr, "https_file_server: cannot load %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  if (!server.set_mount_point("/", argv[4])) {
    std::fprintf(stderr, "https_file_server: %s is not a folder\n", argv[4]);
    return 1;
  }
  std::ofstream log(argv[5], std::ios::app);
  std::mutex log_lock;
  server.set_logger([&](const httplib::Request& request, const httplib::Response& response) {
    std::lock_guard guard(log_lock);
    log << request.method << ' ' << request.path << ' ' << response.status << std::endl;
  });
  // The library's default, SO_REUSEPORT, would let a second server share the
  // port with the first and take some of its requests.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  const int port = std::atoi(argv[3]);
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "https_file_server: cannot listen on 127.0.0.1:%d\n", port);
    return 3;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
