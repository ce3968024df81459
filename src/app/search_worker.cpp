/*
 * Runs object searches on one background thread, fed by a request channel and answering through a
 * second one. The loop blocks for a request, skips to the newest queued, searches it and returns
 * the results under that request's generation. Raising the shared newest counter makes a running
 * search give up.
 */
#include "app/search_worker.h"

#include "base/thread.h"

namespace kc {

std::optional<SearchAnswer> answer_search(const SearchRequest& request, const SearchAbandoned& abandoned) {
  // The scope only borrows raw pointers; the request's shared pointers keep the catalogues alive
  // during the search.
  const SearchScope scope{
      .local_stars = request.local_stars.get(),
      .stars = request.stars.get(),
      .exoplanets = request.exoplanets.get(),
      .deep_sky = request.deep_sky.get(),
      .seed = request.seed,
  };
  std::optional<std::vector<SearchResult>> results = search_further(request.query, scope, request.nearby, abandoned);
  if (!results) return std::nullopt;
  return SearchAnswer{request.generation, std::move(*results)};
}

void run_search_worker(Receiver<SearchRequest>& requests, const Sender<SearchAnswer>& answers,
                       const std::atomic<uint64_t>& newest) {
  for (;;) {
    std::optional<SearchRequest> request = requests.recv();
    if (!request) return;
    // Queries typed while the last one was searched: only the newest counts.
    for (SearchRequest& newer : requests.drain()) request = std::move(newer);
    const uint64_t generation = request->generation;
    // Relaxed order is enough, as the counter only signals staleness and the request itself
    // travels through the channel.
    std::optional<SearchAnswer> answer =
        answer_search(*request, [&] { return newest.load(std::memory_order_relaxed) > generation; });
    // What the request held is let go before the next one is waited for.
    request.reset();
    // An abandoned search sends nothing and the loop goes on.
    if (answer && !answers.send(std::move(*answer))) return;
  }
}

SearchWorkerEnds start_search_worker() {
  auto [request_tx, request_rx] = make_channel<SearchRequest>();
  auto [answer_tx, answer_rx] = make_channel<SearchAnswer>();
  SearchWorkerEnds ends{std::move(request_tx), std::move(answer_rx)};
  spawn_thread(
      "object-search",
      [requests = std::move(request_rx), answers = std::move(answer_tx), newest = ends.newest]() mutable {
        run_search_worker(requests, answers, *newest);
      },
      "spawn object search thread")
      .detach();
  return ends;
}

}  // namespace kc
