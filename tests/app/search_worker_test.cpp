/*
 * Runs the search worker on a thread of its own, between a request and an answer channel, and
 * checks what it answers and when it stops. The shared atomic holds the newest generation asked
 * for, which the worker compares with that of a request. Either channel losing its far end must
 * end the worker, or join would hang the test.
 */
#include "app/search_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "sim/star_streamer.h"
#include "sim/units.h"

namespace kc {
namespace {

struct SearchWorker : ::testing::Test {
  std::shared_ptr<const StarList> stars = std::make_shared<const StarList>(
      generate_star_batch({SUN_POSITION_LY, 3000, 0}, build_bright_star_mix(), nullptr).stars);

  SearchRequest request(uint64_t generation, std::string query) const {
    SearchRequest r;
    r.generation = generation;
    r.query = std::move(query);
    r.local_stars = stars;
    return r;
  }
};

// A request whose generation is below the newest asked for is left
// unanswered, queued behind others or not.
TEST_F(SearchWorker, AnswersOnlyTheNewestQuery) {
  auto [request_tx, request_rx] = make_channel<SearchRequest>();
  auto [answer_tx, answer_rx] = make_channel<SearchAnswer>();
  // Already 2 before the worker starts, so request 1 is out of date whenever it is taken and the
  // first answer must carry generation 2.
  std::atomic<uint64_t> newest{2};
  std::thread worker([&, requests = std::move(request_rx), answers = std::move(answer_tx)]() mutable {
    run_search_worker(requests, answers, newest);
  });
  request_tx.send(request(1, "kcc"));
  request_tx.send(request(2, "kcx"));
  std::optional<SearchAnswer> answer = answer_rx.recv();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->generation, 2u);
  const std::vector<SearchResult> want = search_objects("kcx", {.local_stars = stars.get()});
  ASSERT_EQ(answer->results.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(answer->results[i].label, want[i].label);
  // The request channel closed, the worker ends without another answer.
  request_tx = Sender<SearchRequest>();
  EXPECT_FALSE(answer_rx.recv());
  worker.join();
}

TEST_F(SearchWorker, EndsWhenNoOneTakesItsAnswers) {
  auto [request_tx, request_rx] = make_channel<SearchRequest>();
  auto [answer_tx, answer_rx] = make_channel<SearchAnswer>();
  std::atomic<uint64_t> newest{1};
  std::thread worker([&, requests = std::move(request_rx), answers = std::move(answer_tx)]() mutable {
    run_search_worker(requests, answers, newest);
  });
  // Dropped before the request is sent, so the worker cannot deliver its answer however the
  // threads are timed.
  answer_rx = Receiver<SearchAnswer>();
  request_tx.send(request(1, "kcc"));
  worker.join();  // returns once its answer finds no receiver
  // The thread's lambda owned the request receiver, so with the thread over the sender has no one
  // left to send to.
  EXPECT_FALSE(request_tx.connected());
}

}  // namespace
}  // namespace kc
