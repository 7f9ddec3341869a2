#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace calmora {

// The bytes of one direction of a tunnel that were read from one connection and not yet taken by the
// other. They sit in a kernel pipe that splice(2) fills from the source socket and drains into the sink
// socket, so they are never copied through user space. The pipe is made when the first byte is there to
// read, so a direction that never carries anything costs none, and is kept as long as the relay. Where
// splice is refused, or no pipe can be had, a ring buffer takes the pipe's place; it keeps taking in
// bytes while the sink is busy, up to its size.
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

    // With Mode::splice a pipe is opened at the first byte read; Mode::buffer (or a pipe that cannot be had)
    // uses the buffer.
    explicit ByteRelay(Mode preferred = Mode::splice);
    ~ByteRelay();
    ByteRelay(const ByteRelay&) = delete;
    ByteRelay& operator=(const ByteRelay&) = delete;

    // Bytes that go out before anything filled later; call before the first fill().
    void prepend(std::string bytes);

    Step fill(int source);
    Step drain(int sink);

    bool empty() const { return m_held == 0 && m_prepended.size() == m_prependedSent; }
    Mode mode() const { return m_pipeRead >= 0 || m_pipeWanted ? Mode::splice : Mode::buffer; }
    // Whether a pipe is open now.
    bool hasPipe() const { return m_pipeRead >= 0; }

    // While nothing waits in the relay: frees the buffer, so that an idle tunnel does not hold it. A pipe
    // stays as it is: resizing it at every pause of a stream would cost two system calls each time.
    void releaseIdleMemory();
    // Closes the pipe and frees the buffer; whatever they held is dropped.
    void release();

    // A pipe starts at the system's default size and grows to this once a direction carries a stream,
    // so that tunnels that never stream do not count large pipes against the user's pipe allowance.
    static constexpr std::size_t largePipeSize = std::size_t{1} << 20;
    // Smaller pipes (what the system hands out once a user's allowance is used up) move too little per
    // call to be worth it; the buffer does better.
    static constexpr std::size_t smallestUsefulPipe = std::size_t{64} << 10;
    static constexpr std::size_t bufferSize = std::size_t{1} << 20;

private:
    bool openPipe();
    // Before the first fill with splice: opens the pipe once a byte is there; ended, failed or would block
    // otherwise, and moved (with no bytes) when the relay goes on, with the pipe or with the buffer.
    Step openPipeAtFirstByte(int source);
    void closePipe();
    // Moves what the pipe holds into the buffer and goes on with the buffer alone.
    bool switchToBuffer();
    Step fillBuffer(int source);
    Step drainBuffer(int sink);
    Step drainPrepended(int sink);

    int m_pipeRead = -1;
    int m_pipeWrite = -1;
    bool m_pipeWanted = false; // splice was asked for and no pipe has been tried yet
    std::size_t m_pipeSize = 0;
    bool m_pipeGrown = false;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_head = 0; // where the oldest byte in the buffer sits
    std::size_t m_held = 0; // bytes in the pipe or the buffer
    std::string m_prepended;
    std::size_t m_prependedSent = 0;
};

} // namespace calmora
