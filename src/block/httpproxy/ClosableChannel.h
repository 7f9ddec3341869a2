#pragma once

namespace calmora {

// A listening socket or connection that lives on one event loop. The loop keeps track of its channels
// so that shutting the loop down can close every one of them; close() always runs on that loop's thread.
class ClosableChannel {
public:
    virtual ~ClosableChannel() = default;
    virtual void close() = 0;
};

} // namespace calmora
