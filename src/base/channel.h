#pragma once
// An unbounded channel between threads: any number of senders, one receiver.
// send reports a receiver that is gone; recv blocks until a value arrives or
// every sender is gone; try_recv and drain never block.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kc {

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  int senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when the receiver is gone; the value is dropped then.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard guard(state_->lock);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  bool connected() const {
    if (!state_) return false;
    std::lock_guard guard(state_->lock);
    return state_->receiver_alive;
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard guard(state_->lock);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    {
      std::lock_guard guard(state_->lock);
      --state_->senders;
    }
    state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Blocks until a value arrives; nothing once every sender is gone and the
  // queue is empty.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock guard(state_->lock);
    state_->ready.wait(guard, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return pop(guard);
  }

  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::unique_lock guard(state_->lock);
    return pop(guard);
  }

  // Everything waiting now, oldest first.
  std::vector<T> drain() {
    std::vector<T> out;
    if (!state_) return out;
    std::lock_guard guard(state_->lock);
    out.reserve(state_->queue.size());
    for (T& v : state_->queue) out.push_back(std::move(v));
    state_->queue.clear();
    return out;
  }

  // True while at least one sender exists.
  bool connected() const {
    if (!state_) return false;
    std::lock_guard guard(state_->lock);
    return state_->senders > 0;
  }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>&) {
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> v(std::move(state_->queue.front()));
    state_->queue.pop_front();
    return v;
  }
  void close() {
    if (!state_) return;
    std::lock_guard guard(state_->lock);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kc
