#pragma once

namespace calmora {

class EventLoop;

// A listening socket or connection that lives on one event loop. The loop keeps track of its channels
// so that shutting the loop down can close every one of them; close() always runs on that loop's thread.
//
// The loop links its channels into a list of its own instead of holding weak pointers to them: a weak
// pointer to an object made with make_shared would keep the whole allocation until the loop let go of it.
class ClosableChannel {
public:
    ClosableChannel() = default;
    ClosableChannel(const ClosableChannel&) = delete;
    ClosableChannel& operator=(const ClosableChannel&) = delete;
    // Leaves the loop's list; runs on the loop's thread, or after that thread has ended.
    virtual ~ClosableChannel();
    virtual void close() = 0;

private:
    friend class EventLoop;
    EventLoop* loop_ = nullptr;
    ClosableChannel* previous_ = nullptr;
    ClosableChannel* next_ = nullptr;
};

} // namespace calmora
