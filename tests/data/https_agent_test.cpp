/*
 * Checks the HTTPS client against a server on the loopback address. server.client() gives an agent
 * that accepts the server's own test CA, while https_agent() is the production one and must refuse
 * it. A get ends either in a response, whose body is then read as text or block by block, or in an
 * error, which carries a status code only if the server's final answer was at fault. Handlers are
 * registered before the requests that need them and run while the test waits for its reply.
 */
#include "data/https_agent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "loopback_https.h"

namespace kc {
namespace {

using testing::gzip;
using testing::LoopbackHttps;

// Folds both kinds of failure, a failed request and a failed read of the body, into one Result.
// The status code is lost, so tests that need it call get themselves.
Result<std::string> fetch_text(const HttpsAgent& agent, const std::string& url) {
  HttpsReply reply = agent.get(url);
  if (!reply) return Error{reply.error().message};
  return reply.response().read_text();
}

TEST(HttpsAgent, BuiltInRootsAreTheMozillaSet) {
  std::string_view pem = builtin_trust_anchors();
  size_t count = 0;
  // Searching again from at + 1 moves past the marker just found; from at itself the loop would
  // never end.
  for (size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++count;
  EXPECT_GT(count, 100u);
}

TEST(HttpsAgent, ReadsTextSentPlainOrGzipEncoded) {
  LoopbackHttps server;
  std::string text = "{\"version\": \"0.4.3\"} - ünïcode";
  server.serve("/plain", text);
  server.server().Get("/gzip", [&](const httplib::Request&, httplib::Response& res) {
    // The test compresses the body itself and labels it, so getting the original text back proves
    // that the agent decodes it.
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gzip(text), "application/octet-stream");
  });
  std::string agent_seen;
  server.server().Get("/agent", [&](const httplib::Request& req, httplib::Response& res) {
    agent_seen = req.get_header_value("User-Agent");
    res.set_content("ok", "text/plain");
  });
  HttpsAgent client = server.client();
  for (const char* path : {"/plain", "/gzip"}) {
    Result<std::string> body = fetch_text(client, server.url(path));
    ASSERT_TRUE(body) << path << ": " << body.message();
    EXPECT_EQ(*body, text) << path;
  }
  ASSERT_TRUE(fetch_text(client, server.url("/agent")));
  EXPECT_EQ(agent_seen, "KorvaneCosmos/0.4.2");
}

TEST(HttpsAgent, TextIsCappedAtTheLimit) {
  LoopbackHttps server;
  server.serve("/at-limit", std::string(HTTPS_TEXT_LIMIT, 'a'));
  // One byte too many must be an error and not a shortened text.
  server.serve("/over-limit", std::string(HTTPS_TEXT_LIMIT + 1, 'a'));
  server.serve("/not-utf8", std::string("abc\xff", 4));
  HttpsAgent client = server.client();
  Result<std::string> at = fetch_text(client, server.url("/at-limit"));
  ASSERT_TRUE(at) << at.message();
  EXPECT_EQ(at->size(), HTTPS_TEXT_LIMIT);
  EXPECT_FALSE(fetch_text(client, server.url("/over-limit")));
  EXPECT_FALSE(fetch_text(client, server.url("/not-utf8")));
}

TEST(HttpsAgent, StreamsTheBodyInBlocksAndGivesHeaders) {
  LoopbackHttps server;
  std::string body(300000, '\0');
  // The pattern repeats every 256 bytes but shifts by one every 1000, so a lost or repeated block
  // shows up: byte 0 is 0, while byte 1024 is 7168 + 1, which is 1 in eight bits.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 1000);
  server.serve("/file", body);
  // The agent is a temporary that is gone after this line, so the reply must be able to deliver
  // its body without it.
  HttpsReply reply = server.client().get(server.url("/file"));
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply.response().status(), 200);
  EXPECT_EQ(reply.response().header("content-length"), std::optional<std::string>("300000"));
  std::string got;
  // Twice the block size, to show that one read stays within HTTPS_READ_BLOCK even when there is
  // room for more. A read of 0 marks the end.
  std::vector<char> block(2 * HTTPS_READ_BLOCK);
  for (;;) {
    Result<size_t> n = reply.response().read(block);
    ASSERT_TRUE(n) << n.message();
    if (*n == 0) break;
    EXPECT_LE(*n, HTTPS_READ_BLOCK);
    got.append(block.data(), *n);
  }
  EXPECT_EQ(got, body);
}

TEST(HttpsAgent, StatusErrorsCarryTheirCodeAndTransportErrorsNone) {
  LoopbackHttps server;
  server.server().Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/plain");
  });
  server.server().Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.url("/plain"));
  });
  server.serve("/plain", "followed");
  server.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  HttpsAgent client = server.client();

  HttpsReply missing = client.get(server.url("/missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_NE(missing.error().message.find("404"), std::string::npos) << missing.error().message;
  HttpsReply broken = client.get(server.url("/gone"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().status, 500);

  Result<std::string> followed = fetch_text(client, server.url("/to-https"));
  ASSERT_TRUE(followed) << followed.message();
  EXPECT_EQ(*followed, "followed");
  HttpsReply downgraded = client.get(server.url("/to-http"));
  ASSERT_FALSE(downgraded);
  // A redirect from https to http is refused by the client itself, so the error has no status,
  // although the server did answer.
  EXPECT_FALSE(downgraded.error().is_status()) << downgraded.error().message;

  HttpsReply plain = client.get("http://127.0.0.1:" + std::to_string(server.port()) + "/plain");
  ASSERT_FALSE(plain);
  EXPECT_FALSE(plain.error().is_status());
}

TEST(HttpsAgent, OnlyA2xxAnswerIsASuccess) {
  LoopbackHttps server;
  struct Case {
    int status;
    bool success;
  };
  // None of these carries a Location, so nothing is followed.
  const Case cases[] = {{200, true}, {204, true}, {299, true}, {300, false}, {302, false},
                        {304, false}, {305, false}, {306, false}, {399, false}};
  for (const Case& c : cases) {
    // The handler runs after this loop has ended, so c is captured by value.
    server.server().Get("/status/" + std::to_string(c.status), [c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      // HTTP allows no body with 204 and 304.
      if (c.status != 204 && c.status != 304) res.set_content("a body that is not the resource", "text/plain");
    });
  }
  HttpsAgent client = server.client();
  for (const Case& c : cases) {
    HttpsReply reply = client.get(server.url("/status/" + std::to_string(c.status)));
    if (c.success) {
      ASSERT_TRUE(reply) << c.status << ": " << reply.error().message;
      EXPECT_EQ(reply.response().status(), c.status);
    } else {
      ASSERT_FALSE(reply) << c.status;
      EXPECT_EQ(reply.error().status, c.status);
      EXPECT_NE(reply.error().message.find(std::to_string(c.status)), std::string::npos) << reply.error().message;
    }
  }
}

TEST(HttpsAgent, FollowsTenRedirectsAndRefusesTheEleventh) {
  LoopbackHttps server;
  // Atomic because the handlers run on the server's threads.
  std::atomic<int> loop_hits{0};
  // /hop/N redirects to /hop/N-1; /hop/0 is the resource.
  server.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    if (n == 0)
      res.set_content("arrived", "text/plain");
    else
      res.set_redirect(server.url("/hop/" + std::to_string(n - 1)), 307);
  });
  server.server().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    ++loop_hits;
    res.set_redirect(server.url("/loop"), 302);
  });
  HttpsAgent client = server.client();

  // Starting at 10 takes ten redirects and eleven requests. Starting at 11 needs one redirect
  // more, and the error is then the client's own, with no status, even though the last answer was
  // a 307.
  Result<std::string> ten = fetch_text(client, server.url("/hop/10"));
  ASSERT_TRUE(ten) << ten.message();
  EXPECT_EQ(*ten, "arrived");

  HttpsReply eleven = client.get(server.url("/hop/11"));
  ASSERT_FALSE(eleven);
  EXPECT_FALSE(eleven.error().is_status());
  EXPECT_NE(eleven.error().message.find("too many redirects"), std::string::npos) << eleven.error().message;

  HttpsReply loop = client.get(server.url("/loop"));
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message.find("too many redirects"), std::string::npos) << loop.error().message;
  EXPECT_EQ(loop_hits.load(), 11);  // the first request and ten redirects
}

TEST(HttpsAgent, ProductionClientRefusesARootOutsideTheBuiltInSet) {
  LoopbackHttps server;
  server.serve("/plain", "hello");
  // Even when the machine's OpenSSL store is pointed at the test CA.
  std::filesystem::path ca_file = std::filesystem::temp_directory_path() / ("kc-test-ca-" + std::to_string(getpid()));
  // The stream is a temporary and closes at the end of this statement, so the certificate is on
  // disk before the request. The process id in the name keeps parallel runs apart.
  std::ofstream(ca_file) << server.ca_pem();
  setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
  setenv("SSL_CERT_DIR", ca_file.parent_path().c_str(), 1);
  HttpsReply reply = https_agent().get(server.url("/plain"));
  // The environment and the file are restored before the ASSERT, which could leave the test early.
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  std::filesystem::remove(ca_file);
  ASSERT_FALSE(reply);
  EXPECT_FALSE(reply.error().is_status());
  // The same server answers an agent that accepts its CA, so the refusal above was about the root
  // and nothing else.
  EXPECT_TRUE(fetch_text(server.client(), server.url("/plain")));
}

// Silence can strike at two points. Before the headers, get itself fails; after them, get succeeds
// and the failure comes from reading the body. The second handler promises 100 bytes and sends 10,
// and read_text must report an error and not return those 10 as the text.
TEST(HttpsAgent, SilenceLongerThanTheReadTimeOutFails) {
  LoopbackHttps server;
  server.server().Get("/silent", [&](const httplib::Request&, httplib::Response&) { server.stall(); });
  server.server().Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100, "text/plain", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("0123456789", 10);
      server.stall();
      return false;
    });
  });
  HttpsAgent client = server.client(std::chrono::seconds(1));
  HttpsReply silent = client.get(server.url("/silent"));
  ASSERT_FALSE(silent);
  EXPECT_FALSE(silent.error().is_status());

  HttpsReply stalls = client.get(server.url("/stalls"));
  ASSERT_TRUE(stalls) << stalls.error().message;
  EXPECT_FALSE(stalls.response().read_text());
}

}  // namespace
}  // namespace kc
