#pragma once
// The object search away from the window: a search through the catalogues
// and a million streamed stars took half a second, on every key typed into
// the search box. The "object-search" thread answers the newest query only,
// and leaves a search half done once a newer query is waiting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/channel.h"
#include "data/deep_sky_catalogue.h"
#include "data/exoplanet_catalogue.h"
#include "data/star_catalogue.h"
#include "sim/star_list.h"
#include "ui/object_search.h"

namespace kc {

// One query and what it looks through, held for as long as it is searched.
struct SearchRequest {
  uint64_t generation = 0;  // rises with every query asked
  std::string query;
  std::vector<SearchResult> nearby;  // the first part of the search, done already
  std::shared_ptr<const StarList> local_stars;
  std::shared_ptr<const StarCatalogue> stars;
  std::shared_ptr<const ExoplanetCatalogue> exoplanets;
  std::shared_ptr<const DeepSkyCatalogue> deep_sky;
  uint64_t seed = 0;  // the universe seed the stars are named with
};

struct SearchAnswer {
  uint64_t generation = 0;  // of the request answered
  std::vector<SearchResult> results;
};

// The whole list of a request, or none when abandoned meanwhile.
std::optional<SearchAnswer> answer_search(const SearchRequest& request, const SearchAbandoned& abandoned = {});

// The worker loop: answers the newest waiting request, and none whose
// generation is below `newest` (the generation last asked for), until the
// request channel closes or the receiver of the answers is gone.
void run_search_worker(Receiver<SearchRequest>& requests, const Sender<SearchAnswer>& answers,
                       const std::atomic<uint64_t>& newest);

// The App's side of the worker: its channel ends and the generation last
// asked for, which the worker reads to leave a stale search.
struct SearchWorkerEnds {
  Sender<SearchRequest> requests;
  Receiver<SearchAnswer> answers;
  std::shared_ptr<std::atomic<uint64_t>> newest = std::make_shared<std::atomic<uint64_t>>(0);
};

// Starts the detached "object-search" thread; it ends by itself once the
// ends are gone.
SearchWorkerEnds start_search_worker();

}  // namespace kc
