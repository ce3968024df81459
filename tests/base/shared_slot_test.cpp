#include "base/shared_slot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kc {
namespace {

// A value that, while it is destroyed, asks whether a reader can take the slot.
struct Probe {
  SharedSlot<Probe>* slot = nullptr;
  std::future<void>* reader = nullptr;
  bool* reader_got_in = nullptr;
  ~Probe() {
    if (slot == nullptr) return;
    *reader = std::async(std::launch::async, [s = slot] { (void)s->get(); });
    *reader_got_in = reader->wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  }
};

TEST(SharedSlot, ReplacingTheLastReferenceDestroysTheOldValueOutsideTheLock) {
  SharedSlot<Probe> slot;
  std::future<void> reader;
  bool reader_got_in = false;
  auto probe = std::make_shared<Probe>();
  probe->slot = &slot;
  probe->reader = &reader;
  probe->reader_got_in = &reader_got_in;
  slot.set(std::move(probe));  // the slot holds the only reference now
  slot.set(std::make_shared<const Probe>());
  EXPECT_TRUE(reader_got_in) << "a reader waited for the old value's teardown";
  reader.wait();
}

TEST(SharedSlot, ReadersKeepTheValueTheyTook) {
  SharedSlot<int> slot;
  EXPECT_EQ(slot.get(), nullptr);
  slot.set(std::make_shared<const int>(1));
  std::shared_ptr<const int> held = slot.get();
  slot.set(std::make_shared<const int>(2));
  EXPECT_EQ(*held, 1);
  EXPECT_EQ(*slot.get(), 2);
}

}  // namespace
}  // namespace kc
