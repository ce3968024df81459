#pragma once
// How the C library's allocator serves the program's threads. A star batch
// and what is made from it come in blocks of every size, built on several
// threads and freed on another: by default the allocator keeps much of it
// after it is freed, where no other thread finds it.

#include <cstddef>

namespace kc {

// One arena for all threads. By default each thread that allocates gets an
// arena of its own, whose free space only that arena's own blocks use again:
// the star threads' arenas kept a few hundred megabytes of freed batches (of
// records, as batches were then). Call once at start-up, before any other
// thread runs.
void configure_heap();

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages. A large block written once (the index of a long star list)
// with 4 KiB pages costs a page fault every 4 KiB on its first touch. Only a
// hint; where it is refused, nothing changes.
void advise_huge_pages(void* data, size_t bytes);

}  // namespace kc
