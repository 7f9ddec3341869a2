#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace calmora {

// An HTTP server whose workers only ever see requests that have arrived whole: one thread waits on
// every new connection at once (epoll) until its request head is in, and a connection whose head
// does not come within kHeadDeadline, or grows past kMaxHeadBytes or kMaxHeadLines, is answered 408
// or 431 where it can be and closed, at its deadline whatever else happens. When kMaxWaiting
// connections wait already, the one that has waited longest is answered 503 and closed to make room,
// so a client that sends its request at once always gets in. So clients that send their requests
// slowly or not at all, however many, hold no worker; the few workers serve heads that are in, one
// request per connection. Nothing runs while no request comes.
class HeadGatedHttpServer final : public httplib::Server {
public:
    static constexpr std::chrono::seconds kHeadDeadline{5};
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
    static constexpr std::size_t kMaxHeadLines = 100;
    static constexpr std::size_t kMaxWaiting = 512;
    static constexpr std::size_t kWorkerCount = 4;
    // A reply must be sent whole within this once its request is in.
    static constexpr std::chrono::seconds kReplyDeadline{10};

    HeadGatedHttpServer();
    ~HeadGatedHttpServer() override;
    HeadGatedHttpServer(const HeadGatedHttpServer&) = delete;
    HeadGatedHttpServer& operator=(const HeadGatedHttpServer&) = delete;

    // Stops waiting for heads and lets the requests in hand be served; call once the accepting loop
    // (listen_after_bind) has returned.
    void stopGate();

private:
    class Gate;
    // Called by the accepting loop for each new connection.
    bool process_and_close_socket(socket_t sock) override;
    void serve(int fd, std::string received, std::chrono::steady_clock::time_point headDeadline);

    std::unique_ptr<Gate> m_gate;
    std::unique_ptr<httplib::ThreadPool> m_workers;
};

} // namespace calmora
