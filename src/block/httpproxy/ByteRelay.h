#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace calmora {

// The bytes of one direction of a tunnel that were read from one connection and not yet taken by the
// other. They sit in a kernel pipe that splice(2) fills from the source socket and drains into the sink
// socket, so they are never copied through user space. Where splice is refused, or no pipe can be had,
// a ring buffer takes the pipe's place; it keeps taking in bytes while the sink is busy, up to its size.
//
// Every call is non-blocking: both sockets must be in non-blocking mode.
class ByteRelay {
public:
    enum class Mode { splice, buffer };
    enum class Outcome {
        moved,      // `bytes` bytes went in or out
        wouldBlock, // the source has nothing to read now, or the sink takes nothing now
        full,       // no room for more (the source may or may not have more)
        ended,      // the source ended its output
        failed,     // `error` holds errno
    };
    struct Step {
        Outcome outcome;
        std::size_t bytes = 0;
        int error = 0;
    };

    // With Mode::splice a pipe is opened now; Mode::buffer (or a pipe that cannot be had) uses the buffer.
    explicit ByteRelay(Mode preferred = Mode::splice);
    ~ByteRelay();
    ByteRelay(const ByteRelay&) = delete;
    ByteRelay& operator=(const ByteRelay&) = delete;

    // Bytes that go out before anything filled later; call before the first fill().
    void prepend(std::string bytes);

    Step fill(int source);
    Step drain(int sink);

    bool empty() const { return held_ == 0 && prepended_.size() == prependedSent_; }
    Mode mode() const { return pipeRead_ >= 0 ? Mode::splice : Mode::buffer; }

    // Gives the buffer's memory back while nothing waits in it; an idle tunnel then holds no buffer.
    void releaseIdleMemory();
    // Closes the pipe and frees the buffer; whatever they held is dropped.
    void release();

    // A pipe starts at the system's default size and grows to this once a direction carries a stream,
    // so that idle tunnels do not count large pipes against the user's pipe allowance.
    static constexpr std::size_t largePipeSize = std::size_t{1} << 20;
    // Smaller pipes (what the system hands out once a user's allowance is used up) move too little per
    // call to be worth it; the buffer does better.
    static constexpr std::size_t smallestUsefulPipe = std::size_t{64} << 10;
    static constexpr std::size_t bufferSize = std::size_t{1} << 20;

private:
    bool openPipe();
    void closePipe();
    // Moves what the pipe holds into the buffer and goes on with the buffer alone.
    bool switchToBuffer();
    Step fillBuffer(int source);
    Step drainBuffer(int sink);
    Step drainPrepended(int sink);

    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    std::size_t pipeSize_ = 0;
    bool pipeGrown_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t head_ = 0; // where the oldest byte in the buffer sits
    std::size_t held_ = 0; // bytes in the pipe or the buffer
    std::string prepended_;
    std::size_t prependedSent_ = 0;
};

} // namespace calmora
