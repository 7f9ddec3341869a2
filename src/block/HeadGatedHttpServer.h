#pragma once

#include "platform/ByteBudget.h"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace calmora {

// An HTTP server for small files that no client can hold. One thread (the gate) keeps every
// connection the server holds: it waits on them all at once (epoll) until a request head is in, and
// sends each reply as far as the client takes it. The few workers only see whole requests and never
// touch the socket: they turn a request into its reply in memory and hand that back to the gate.
//
// - A head must come whole within kHeadDeadline of accept (else 408) and hold at most kMaxHeadBytes
//   and kMaxHeadLines (else 431).
// - Only GET and HEAD are served, one request per connection: any other method is answered 405 and a
//   request that announces a body (Content-Length other than 0, or Transfer-Encoding) 413, at the
//   gate, so nothing ever waits for a body.
// - The whole exchange ends within kConnectionDeadline of accept: a reply the client has not taken
//   by then is cut off, a request still waiting for a worker then is closed unanswered, its reply
//   never made, and so is one whose reply (or refusal) a worker finishes only after then.
// - A Range is ignored: every reply is whole, in one part, and says "Accept-Ranges: none". So is an
//   Accept-Encoding: no reply is compressed, its body is what the route made. A reply larger than
//   kMaxReplyBytes, or one whose making throws (even std::bad_alloc), is refused with 500; the server
//   serves on.
// - The replies held, being made or sent, take at most kReplyBudgetBytes of memory together. A route
//   that makes a large body asks roomForBody() before it makes a byte of it. Room is made by cutting off
//   the replies still being sent, oldest first (clients that do not read); a request for which even
//   that leaves too little room is answered 503 at once, and no reply is cut for it.
// - Memory running out on the gate's side (accepting a connection, reading a head, passing it on)
//   closes that one connection unanswered; the server serves on.
// - At most connectionCap() connections are held at once. A new one beyond that first has the gate
//   read what has arrived on the others (a head that is in goes on to the workers), then takes the
//   place of the one that has waited longest for its head (answered 503), else of the oldest reply
//   still being sent; only when every connection held is a request in the workers' hands is the new
//   one answered 503. So a client that sends its request at once always gets in.
//
// Refusals are sent once, as far as the socket takes them, and the connection closed. Nothing runs
// while no request comes.
class HeadGatedHttpServer final : public httplib::Server {
public:
    static constexpr std::chrono::seconds kHeadDeadline{5};
    static constexpr std::chrono::seconds kConnectionDeadline{8};
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
    static constexpr std::size_t kMaxHeadLines = 100;
    static constexpr std::size_t kMaxConnections = 512;
    static constexpr std::size_t kWorkerCount = 4;
    static constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kReplyBudgetBytes = 48 * 1024 * 1024;

    // The most connections a server made now may hold: kMaxConnections, or a quarter of the process's
    // soft limit of open descriptors when that is less, so that the rest of the process always has
    // descriptors left. Taken when the server is made.
    static std::size_t connectionCap();

    HeadGatedHttpServer();
    ~HeadGatedHttpServer() override;
    HeadGatedHttpServer(const HeadGatedHttpServer&) = delete;
    HeadGatedHttpServer& operator=(const HeadGatedHttpServer&) = delete;

    // Closes every connection once the requests in hand are answered; call once the accepting loop
    // (listen_after_bind) has returned.
    void stopGate();

    // For a route's handler on a worker of such a server, before it makes a body of `bytes` (a file it
    // is about to read): holds room for that body and the reply that copies it. False when the reply
    // could not be sent (larger than a reply may be: 500; no room left: 503): the handler then makes
    // nothing, and whatever it answers is not sent. Off a worker there is nothing to hold: true.
    static bool roomForBody(std::size_t bytes);
    // The bytes of memory the replies take now, those being made and those being sent.
    std::size_t replyBytesHeld() const;
    // A lower bound than kMaxReplyBytes on the size of a reply, so that a test can make a reply too large
    // to send without making megabytes on a slow machine; set before the server listens.
    void setMaxReplyBytes(std::size_t bytes) { m_maxReplyBytes = bytes; }

private:
    class Gate;
    // A reply made, and the room it takes in the budget while it is held.
    struct Reply {
        std::string bytes;
        platform::ByteBudget::Reservation room;
    };
    // Called by the accepting loop for each new connection.
    bool process_and_close_socket(socket_t sock) override;
    // A worker's part: answers the whole request `head` of `fd`, or gives the connection back to the
    // gate unanswered once `deadline` has passed.
    void answer(int fd, std::string_view head, std::chrono::steady_clock::time_point deadline);
    // The reply to the whole request `head`, in memory; else the refusal that answers it.
    std::variant<std::string_view, Reply> reply(int fd, std::string_view head);

    std::size_t m_maxReplyBytes = kMaxReplyBytes;
    std::unique_ptr<Gate> m_gate;
    std::unique_ptr<httplib::ThreadPool> m_workers;
};

} // namespace calmora
