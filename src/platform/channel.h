#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "platform/wake.h"

namespace tindrel {

// A one-way channel: one receiver, any number of senders (copies of the sender share the channel).
// A send to a dropped receiver fails silently; the receiver drains queued messages before it reports
// that every sender is gone.
namespace detail {
template <class T>
struct ChannelCore {
    std::mutex mutex;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
} // namespace detail

enum class RecvStatus { Message, Empty, Disconnected };

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { attach(); }
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { detach(); }

    // Returns false when the receiver is gone (or this sender is empty).
    bool send(T value) const {
        if (!core_) return false;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            if (!core_->receiver_alive) return false;
            core_->queue.push_back(std::move(value));
        }
        wake_ui();
        return true;
    }

private:
    void attach() {
        if (!core_) return;
        std::lock_guard<std::mutex> lock(core_->mutex);
        ++core_->senders;
    }
    void detach() {
        if (!core_) return;
        std::lock_guard<std::mutex> lock(core_->mutex);
        --core_->senders;
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : core_(std::move(other.core_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // Message (written into out), Empty (senders remain), or Disconnected (no senders, nothing queued).
    RecvStatus try_recv(T& out) {
        if (!core_) return RecvStatus::Disconnected;
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (!core_->queue.empty()) {
            out = std::move(core_->queue.front());
            core_->queue.pop_front();
            return RecvStatus::Message;
        }
        return core_->senders > 0 ? RecvStatus::Empty : RecvStatus::Disconnected;
    }

    std::optional<T> try_recv() {
        std::optional<T> out;
        T value{};
        if (try_recv(value) == RecvStatus::Message) out = std::move(value);
        return out;
    }

private:
    void close() {
        if (!core_) return;
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->receiver_alive = false;
        core_->queue.clear();
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

} // namespace tindrel
