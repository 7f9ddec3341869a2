// The helper's local HTTP server over real HTTP on 127.0.0.1: its two routes, what it refuses, what one
// request may cost it, and that it starts and stops cleanly.
#include "block/LocalFileServer.h"

#include "ConnectionFlood.h"
#include "RawExchange.h"
#include "block/BlockEngineServices.h"
#include "block/BlockWebsiteExecutor.h"
#include "block/HeadGatedHttpServer.h"
#include "platform/FakeSystemProxySettings.h"
#include "platform/Utf8Text.h"
#include "records/Configuration.h"
#include "support/Eventually.h"
#include "support/HeapUse.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace calmora;

namespace {

using Clock = std::chrono::steady_clock;
using test::answerOn;
using test::connectTo;
using test::rawExchange;
using test::rawGet;
using test::roomForDescriptors;
using test::sendTo;

constexpr rlim_t kFloodDescriptors = 1024;

// Whether the server answered or closed the connection (it only ever answers a client that sends
// nothing by closing on it).
bool closedOnUs(int fd)
{
    char answer[256];
    const auto read = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    return read >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

// Whether the server on `port` has read all that was sent on our connection `fd`: its end, as the kernel
// lists it, holds nothing unread (one not accepted yet holds what was sent as well).
bool readByServer(int fd, int port)
{
    sockaddr_in ours{};
    socklen_t length = sizeof ours;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0)
        return false;
    const auto endingIn = [](int number) {
        std::array<char, 8> text{};
        std::snprintf(text.data(), text.size(), ":%04X", static_cast<unsigned>(number));
        return std::string(text.data());
    };
    const auto serverPort = endingIn(port);
    const auto ourPort = endingIn(ntohs(ours.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the headings
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (fields >> slot >> local >> remote >> state >> queues && local.ends_with(serverPort) &&
            remote.ends_with(ourPort))
            return queues.ends_with(":00000000");
    }
    return false;
}

// Whether `thread` is blocked waiting for events with no timeout: what the kernel shows of the call
// it is in (number, then arguments; the fourth of epoll_wait and epoll_pwait is the timeout).
bool sleepsWithoutTimeout(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string arguments[4];
    if (!(file >> number >> arguments[0] >> arguments[1] >> arguments[2] >> arguments[3]))
        return false;
#ifdef SYS_epoll_wait
    const bool waitsForEvents = number == SYS_epoll_wait || number == SYS_epoll_pwait;
#else
    const bool waitsForEvents = number == SYS_epoll_pwait;
#endif
    return waitsForEvents &&
           static_cast<std::int32_t>(std::stoull(arguments[3], nullptr, 16) & 0xffffffffu) == -1;
}

class LocalFileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(html);
        test::writeFile(html / "blocked.html", "<html>blocked</html>");
        test::writeFile(html / "background.png", std::string("\x89PNG\r\n\x1a\n", 8));
        test::writeFile(html / "current.pac", "function FindProxyForURL(url, host) {}");
        test::writeFile(html / "notes.TXT", "plain");
        test::writeFile(html / "data.bin", "raw");
        test::writeFile(root.path() / "secret.txt", "outside");
        std::filesystem::create_directory_symlink(root.path(), html / "up");
        std::filesystem::create_symlink(root.path() / "secret.txt", html / "link-out");
        std::filesystem::create_symlink(html / "blocked.html", html / "link-in");
        std::filesystem::create_directory(html / "sub");
        // The server holds a share of the descriptors the process may have when it starts: room for the
        // floods below, on both ends, where the hard limit allows.
        test::roomForDescriptors(4 * kFloodDescriptors);
        ASSERT_EQ(server.start(), std::nullopt);
        ASSERT_GT(server.boundPort(), 0);
    }

    httplib::Result get(const std::string& path)
    {
        httplib::Client client("127.0.0.1", server.boundPort());
        client.set_url_encode(false);
        client.set_connection_timeout(std::chrono::seconds(10));
        client.set_read_timeout(std::chrono::seconds(10));
        return client.Get(path);
    }

    test::TempDir root;
    std::filesystem::path html = root.path() / "html";
    LocalFileServer server{0, html};
};

TEST_F(LocalFileServerTest, ServesFilesOfTheFolderWithTheirTypeAndLength)
{
    struct Case {
        std::string path;
        std::string type;
        std::string body;
    };
    // A page goes out in the helper's language, English by default (see blockedPage_test.cpp).
    const std::string page = "<html lang=\"en\">blocked</html>";
    const Case cases[] = {
        {"/html/blocked.html", "text/html; charset=utf-8", page},
        {"/html/background.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"/html/current.pac", "application/x-ns-proxy-autoconfig", "function FindProxyForURL(url, host) {}"},
        {"/html/notes.TXT", "text/plain; charset=utf-8", "plain"},
        {"/html/data.bin", "application/octet-stream", "raw"},
        {"/html/blocked%2Ehtml", "text/html; charset=utf-8", page},
        {"/html/blocked.html?from=x", "text/html; charset=utf-8", page},
    };
    for (const auto& c : cases) {
        const auto reply = get(c.path);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, 200) << c.path;
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(c.body.size())) << c.path;
        EXPECT_EQ(reply->body, c.body) << c.path;
    }
}

TEST_F(LocalFileServerTest, RefusesEveryNameThatLeavesTheFolderOrIsNoPlainFile)
{
    for (const std::string path :
         {"/html/..", "/html/.", "/html/%2e%2e", "/html/%2E%2E/secret.txt", "/html/..%2Fsecret.txt",
          "/html/%2e%2e%2fsecret.txt", "/html/up%2Fsecret.txt", "/html/up/secret.txt",
          "/html/..%5Csecret.txt", "/html/%00", "/html/blocked.html%00.png", "/html/%252e%252e",
          "/html/link-out", "/html/link-in", "/html/sub", "/html/missing.html", "/html/../secret.txt",
          "/secret.txt", "/html"}) {
        const auto reply = get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
        EXPECT_EQ(reply->body.find("outside"), std::string::npos) << path;
    }
}

TEST_F(LocalFileServerTest, AnEmptyNameServesTheFirstDefaultDocumentThatExists)
{
    EXPECT_EQ(get("/html/")->status, 404);
    test::writeFile(html / "default.html", "default");
    EXPECT_EQ(get("/html/")->body, "default");
    test::writeFile(html / "index.html", "index");
    const auto reply = get("/html/");
    EXPECT_EQ(reply->body, "index");
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(LocalFileServerTest, HelloNamesTheRequestEscaped)
{
    auto reply = get("/hello");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(reply->body.starts_with("<html><meta charset=\"UTF-8\"><body>You asked for GET /hello"))
        << reply->body;
    EXPECT_TRUE(reply->body.ends_with("</body></html>"));

    reply = get("/hello?name=%3Cscript%3Ealert(1)%3C/script%3E&x=%22%27");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.find("<script>"), std::string::npos) << reply->body;
    EXPECT_NE(reply->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << reply->body;
    EXPECT_NE(reply->body.find("&quot;&#39;"), std::string::npos) << reply->body;
}

TEST_F(LocalFileServerTest, SlowClientsDoNotKeepThePagesFromOthersAndAreCutOffAtTheHeadDeadline)
{
    // Forty clients (more than the server once had workers) that send a header line every two seconds,
    // each wait shorter than any read timeout; each notes when the server closed on it, and gives up
    // only after the common wait.
    constexpr int kSlowClients = 40;
    std::atomic<bool> done{false};
    std::atomic<int> begun{0};
    std::vector<std::optional<std::chrono::steady_clock::duration>> cutOffAfter(kSlowClients);
    std::vector<std::thread> slow;
    for (int index = 0; index < kSlowClients; ++index) {
        slow.emplace_back([&, index] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(server.boundPort()));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto connected = std::chrono::steady_clock::now();
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                const std::string start = "GET /html/current.pac HTTP/1.1\r\n";
                ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
                ++begun;
                const std::string line = "X-Slow: a\r\n";
                const auto givenUp = connected + test::waitBound(std::chrono::seconds(60));
                for (int tick = 0; !done && Clock::now() < givenUp; ++tick) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (closedOnUs(fd) ||
                        (tick % 20 == 19 && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0)) {
                        cutOffAfter[index] = std::chrono::steady_clock::now() - connected;
                        break;
                    }
                }
            }
            ::close(fd);
        });
    }
    EXPECT_TRUE(test::eventually([&] { return begun == kSlowClients; }));

    const auto page = get("/html/blocked.html");
    const auto pac = get("/html/current.pac");
    ASSERT_TRUE(page) << "the blocked page was kept from us";
    ASSERT_TRUE(pac) << "the proxy configuration was kept from us";
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(pac->status, 200);
    for (auto& client : slow)
        client.join();
    for (const auto& after : cutOffAfter) {
        ASSERT_TRUE(after) << "a slow client was never cut off";
        // Not by a timeout of each wait between its lines: by the deadline of the whole head.
        EXPECT_GE(*after, HeadGatedHttpServer::kHeadDeadline);
    }
}

TEST_F(LocalFileServerTest, AConnectionThatSendsNothingIsCutAtTheHeadDeadlineAndTheServerThenRests)
{
    const auto opened = Clock::now();
    const int idle = connectTo(server.boundPort());
    ASSERT_GE(idle, 0);
    // Cut for its head, not let run to the connection's later deadline: only a head that did not come
    // in time is answered 408, and the answer is all that comes.
    EXPECT_EQ(test::answerOn(idle),
              "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_GE(Clock::now() - opened, HeadGatedHttpServer::kHeadDeadline);

    // With nothing waiting, the thread that waits for heads sleeps until the next connection.
    const auto gate = test::threadsNamed("head-gate");
    ASSERT_EQ(gate.size(), 1u);
    EXPECT_TRUE(test::eventually([&] { return sleepsWithoutTimeout(gate.front()); }));
}

TEST_F(LocalFileServerTest, AsManyIdleConnectionsAsMayWaitAreCutAndThePagesServedAfter)
{
    ASSERT_TRUE(roomForDescriptors(4 * kFloodDescriptors));
    ASSERT_EQ(HeadGatedHttpServer::connectionCap(), HeadGatedHttpServer::kMaxConnections);
    std::vector<int> idle;
    for (std::size_t index = 0; index < HeadGatedHttpServer::kMaxConnections; ++index) {
        idle.push_back(connectTo(server.boundPort()));
        ASSERT_GE(idle.back(), 0);
    }
    // Nothing else happens meanwhile: each is cut at its own deadline all the same.
    EXPECT_TRUE(test::eventually([&] { return std::all_of(idle.begin(), idle.end(), closedOnUs); }));
    for (const int fd : idle)
        ::close(fd);
    const auto page = get("/html/blocked.html");
    ASSERT_TRUE(page) << "the blocked page was kept from us";
    EXPECT_EQ(page->status, 200);
}

TEST_F(LocalFileServerTest, IdleConnectionsReopenedAsSoonAsTheyAreCutKeepNoRequestOut)
{
    constexpr auto kMaxWaiting = HeadGatedHttpServer::kMaxConnections;
    ASSERT_TRUE(roomForDescriptors(4 * kFloodDescriptors));
    ASSERT_EQ(HeadGatedHttpServer::connectionCap(), kMaxWaiting);
    std::vector<pollfd> idle;
    for (std::size_t index = 0; index < kMaxWaiting; ++index) {
        idle.push_back({connectTo(server.boundPort()), POLLIN | POLLRDHUP, 0});
        ASSERT_GE(idle.back().fd, 0);
    }
    std::atomic<bool> done{false};
    std::atomic<std::size_t> reopened{0};
    std::thread reopening([&] {
        while (!done) {
            if (::poll(idle.data(), idle.size(), 50) <= 0)
                continue;
            for (auto& connection : idle) {
                if (connection.revents == 0)
                    continue;
                ::close(connection.fd);
                connection.fd = connectTo(server.boundPort());
                ++reopened;
            }
        }
        for (const auto& connection : idle)
            ::close(connection.fd);
    });

    // Requests one after another, for half as long again as the head deadline: past the time when the
    // first idle connections are cut and opened anew.
    const auto until = Clock::now() + HeadGatedHttpServer::kHeadDeadline * 3 / 2;
    int requests = 0;
    int failed = 0;
    while (Clock::now() < until && failed < 5) {
        const auto asked = Clock::now();
        const auto path = requests % 2 == 0 ? "/html/blocked.html" : "/html/current.pac";
        const auto page = get(path);
        const auto took = Clock::now() - asked;
        ++requests;
        if (!page || page->status != 200 || took >= std::chrono::seconds(2)) {
            ++failed;
            ADD_FAILURE() << path << " (request " << requests << ") answered "
                          << (page ? std::to_string(page->status) : httplib::to_string(page.error()))
                          << " after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms";
        }
    }
    done = true;
    reopening.join();
    EXPECT_GE(reopened, kMaxWaiting) << "the idle connections were not all cut";
}

TEST_F(LocalFileServerTest, RequestHeadsAreBoundedInSizeAndLines)
{
    httplib::Headers many;
    for (int line = 0; line < 200; ++line)
        many.emplace("X-Line-" + std::to_string(line), "a");
    httplib::Client client("127.0.0.1", server.boundPort());
    client.set_read_timeout(std::chrono::seconds(10));
    // The refusal may be lost when the connection closes with the rest of the head unread.
    const auto tooManyLines = client.Get("/html/blocked.html", many);
    EXPECT_TRUE(!tooManyLines || tooManyLines->status == 431);
    const auto tooLarge = client.Get("/html/blocked.html", {{"X-Large", std::string(20000, 'a')}});
    EXPECT_TRUE(!tooLarge || tooLarge->status == 431);
    many.erase(many.begin(), std::next(many.begin(), 150));
    EXPECT_EQ(client.Get("/html/blocked.html", many)->status, 200);
}

// The head of a raw `answer`, up to its empty line, and what follows it.
std::string_view headOf(std::string_view answer)
{
    return answer.substr(0, answer.find("\r\n\r\n"));
}
std::string_view bodyOf(std::string_view answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string_view() : answer.substr(end + 4);
}

TEST_F(LocalFileServerTest, OnlyGetAndHeadWithoutABodyAreServedAndTheRestRefusedAtOnce)
{
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string page = "GET /html/blocked.html HTTP/1.1\r\n" + host;
    const std::pair<std::string, std::string> cases[] = {
        {"POST /html/blocked.html HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n", "405"},
        {"POST /html/blocked.html HTTP/1.1\r\n" + host + "\r\n", "405"},
        {"PUT /html/blocked.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", "405"},
        {"OPTIONS * HTTP/1.1\r\n" + host + "\r\n", "405"},
        {"get /html/blocked.html HTTP/1.1\r\n" + host + "\r\n", "405"},
        {page + "Content-Length: 10\r\n\r\n", "413"},
        {page + "content-length:\t5\r\n\r\n", "413"},
        {page + "Content-Length: 0\r\nContent-Length: 1\r\n\r\n", "413"},
        {page + "Transfer-Encoding: chunked\r\n\r\n", "413"},
        {"HEAD /html/blocked.html HTTP/1.1\r\n" + host + "TRANSFER-ENCODING: identity\r\n\r\n", "413"},
        {page + "Content-Length: 0\r\n\r\n", "200"},
        {page + "\r\n", "200"},
        {"HEAD /html/blocked.html HTTP/1.1\r\n" + host + "\r\n", "200"},
    };
    for (const auto& [request, status] : cases) {
        const auto asked = Clock::now();
        const auto answer = rawExchange(server.boundPort(), request);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + status + " ")) << request << "answered:\n" << answer;
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << request;
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2)) << request << "was not closed at once";
        if (status == "405") {
            EXPECT_NE(answer.find("Allow: GET, HEAD\r\n"), std::string::npos) << answer;
        }
        if (request.starts_with("HEAD") && status == "200") {
            EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << "a body after HEAD:\n" << answer;
        }
    }
}

// Bodiless POSTs arriving at 5 and at 250 a second from another process, each kept open, while a
// browser asks for the blocked page ten times a second: the page is answered in time, and the server
// holds only its share of the descriptors.
TEST_F(LocalFileServerTest, BodilessPostsKeepNoPageFromOthersNorTakeTheDescriptors)
{
    ASSERT_TRUE(roomForDescriptors(4 * kFloodDescriptors));
    const auto cap = HeadGatedHttpServer::connectionCap();
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    for (const int perSecond : {5, 250}) {
        const auto before = test::openDescriptors();
        test::BodilessPostFlood flood(server.boundPort(), perSecond);
        ASSERT_TRUE(flood.started());
        std::size_t most = before;
        const int answered = test::pagesAnsweredInTime(
            server.boundPort(), 100, [&] { most = std::max(most, test::openDescriptors()); });
        std::cout << perSecond << " bodiless POSTs a second: " << answered
                  << " of 100 pages answered within 2 s; at most " << most << " descriptors open (limit "
                  << limit.rlim_cur << ", " << before << " before)\n";
        EXPECT_GE(answered, 95) << perSecond << " POSTs a second";
        EXPECT_LE(most, before + cap + 8) << perSecond << " POSTs a second";
        EXPECT_LT(most, limit.rlim_cur / 2) << perSecond << " POSTs a second";
    }
}

// The picture the blocked page shows, as shipped: the largest of the files the server hands out.
const std::filesystem::path kShippedPicture =
    std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../resources/background.png";

// Ranges are not served: whatever a Range asks for, the whole file goes out in one part, so a request
// for thousands of ranges costs what one for the file does.
TEST_F(LocalFileServerTest, ARangeIsIgnoredAndTheWholeFileServedInOnePart)
{
    std::filesystem::copy_file(kShippedPicture, html / "background.png",
                               std::filesystem::copy_options::overwrite_existing);
    const auto picture = test::readFile(html / "background.png");
    const std::string asked = "GET /html/background.png HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string range : {
             "Range: bytes=0-3\r\n",
             "Range: bytes=-5\r\n",
             "Range: bytes=100000-\r\n",
             "Range: bytes=5-2\r\n",
             "Range: bytes=0-0,2-2\r\n",
             "range: bytes=0-3, 5-9\r\n",
             "RANGE:bytes=0-\r\n",
             "If-Range: \"x\"\r\nRange: bytes=0-3\r\n",
             "Range: bytes=0-3\r\nRange: bytes=4-7\r\n",
             "Range: bytes=x\r\n",
         }) {
        const auto answer = rawExchange(server.boundPort(), asked + range + "\r\n");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << range << headOf(answer);
        EXPECT_EQ(headOf(answer).find("Content-Range"), std::string_view::npos) << range << headOf(answer);
        EXPECT_TRUE(bodyOf(answer) == picture) << range << bodyOf(answer).size() << " bytes";
    }
    const auto head =
        rawExchange(server.boundPort(), "HEAD /html/background.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_NE(head.find("\r\nAccept-Ranges: none\r\n"), std::string::npos) << head;

    const auto many = test::manyRangesRequest("/html/background.png", 2700);
    const auto started = Clock::now();
    const auto answer = rawExchange(server.boundPort(), many);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    std::cout << "2,700 ranges of a " << picture.size() << "-byte picture: " << many.size()
              << " bytes asked, " << answer.size() << " answered in " << took.count() << " ms\n";
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << headOf(answer);
    EXPECT_TRUE(bodyOf(answer) == picture) << bodyOf(answer).size() << " bytes";
}

// Whatever encodings a request accepts, however it spells them, the page goes out as it is: the library
// would otherwise compress text at its slowest setting (seconds of a worker for a text file of a few
// megabytes), with a compressor that ends the process when memory runs out.
TEST_F(LocalFileServerTest, WhateverEncodingARequestAcceptsThePageGoesOutAsItIs)
{
    const std::string page = "<html lang=\"en\">blocked</html>";
    for (const std::string method : {"GET", "HEAD"}) {
        for (const std::string accepted : {
                 "Accept-Encoding: br\r\n",
                 "Accept-Encoding: gzip\r\n",
                 "Accept-Encoding: deflate\r\n",
                 "Accept-Encoding: zstd\r\n",
                 "Accept-Encoding: *\r\n",
                 "Accept-Encoding: gzip, deflate, br, zstd\r\n",
                 "Accept-Encoding: br;q=1.0, gzip;q=0.5, identity;q=0\r\n",
                 "accept-encoding:gzip\r\n",
                 "ACCEPT-ENCODING: BR\r\n",
                 "Accept-Encoding: \t br \t\r\n",
                 "Accept-Encoding: identity\r\nAccept-Encoding: br\r\n",
                 "Accept-Encoding: br\r\nAccept-Encoding: identity\r\n",
             }) {
            const auto request =
                method + " /html/blocked.html HTTP/1.1\r\nHost: 127.0.0.1\r\n" + accepted + "\r\n";
            const auto answer = rawExchange(server.boundPort(), request);
            const auto head = platform::asciiLower(headOf(answer));
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << request << answer;
            EXPECT_EQ(head.find("content-encoding"), std::string::npos) << request << answer;
            EXPECT_NE(head.find("\r\ncontent-length: " + std::to_string(page.size()) + "\r\n"),
                      std::string::npos)
                << request << answer;
            EXPECT_EQ(bodyOf(answer), method == "GET" ? page : "") << request;
        }
    }
}

// Requests for 2,700 ranges of the blocked page's picture from another process, at 1 and at 5 a second,
// while a browser asks for the blocked page ten times a second: the page is answered in time.
TEST_F(LocalFileServerTest, ManyRangesAskedByAnotherProcessKeepNoPageFromOthers)
{
    std::filesystem::copy_file(kShippedPicture, html / "background.png",
                               std::filesystem::copy_options::overwrite_existing);
    for (const int perSecond : {1, 5}) {
        test::RequestFlood flood(server.boundPort(), perSecond,
                                 test::manyRangesRequest("/html/background.png", 2700));
        ASSERT_TRUE(flood.started());
        const int answered = test::pagesAnsweredInTime(server.boundPort(), 100);
        std::cout << perSecond << " requests for 2,700 ranges a second: " << answered
                  << " of 100 pages answered within 2 s\n";
        EXPECT_GE(answered, 95) << perSecond << " requests a second";
    }
}

// Clients that ask for a large file and never read: the reply waits in the socket, not in a worker,
// and the connection is given up at its deadline.
TEST_F(LocalFileServerTest, ClientsThatDoNotReadTheirRepliesHoldNoWorkerAndAreCutAtTheDeadline)
{
    test::writeFile(html / "large.bin", std::string(std::size_t{8} << 20, 'x'));
    const auto before = test::openDescriptors();
    constexpr std::size_t kStalled = 2 * HeadGatedHttpServer::kWorkerCount;
    std::vector<int> stalled;
    const std::string request = "GET /html/large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (std::size_t index = 0; index < kStalled; ++index) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server.boundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        stalled.push_back(fd);
    }
    // Every reply is made and on its way: each client has its first bytes.
    EXPECT_TRUE(test::eventually([&] {
        return std::all_of(stalled.begin(), stalled.end(), [](int fd) {
            pollfd waiting{fd, POLLIN, 0};
            return ::poll(&waiting, 1, 0) == 1;
        });
    }));
    for (int request = 0; request < 2 * static_cast<int>(HeadGatedHttpServer::kWorkerCount); ++request) {
        const auto asked = Clock::now();
        const auto page = get("/html/blocked.html");
        ASSERT_TRUE(page) << "the blocked page was kept from us";
        EXPECT_EQ(page->status, 200);
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
    }
    // Only the clients' ends are left once the server has let go of its own.
    EXPECT_TRUE(test::eventually([&] { return test::openDescriptors() <= before + kStalled; },
                                 HeadGatedHttpServer::kConnectionDeadline + std::chrono::seconds(3)))
        << test::openDescriptors() << " open, " << before << " before";
    for (const int fd : stalled)
        ::close(fd);
}

// Another process asks twenty times a second for a large file of the person's and never reads: the
// replies the server holds, being made or sent, stay within its budget (those that do not fit are cut
// or refused), and the person's pages are answered all the same.
TEST_F(LocalFileServerTest, NeverReadRepliesOfALargeFileStayWithinTheBudgetAndKeepNoPageFromOthers)
{
    test::writeFile(html / "large.txt", std::string(15'000'000, 'x'));
    const test::HeapUse heap(test::HeapUse::Of::everyThread);
    test::RequestFlood flood(server.boundPort(), 20,
                             "GET /html/large.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(flood.started());
    std::size_t mostHeld = 0;
    const int answered = test::pagesAnsweredInTime(
        server.boundPort(), 100, [&] { mostHeld = std::max(mostHeld, server.replyBytesHeld()); });
    constexpr std::int64_t kMiB = 1024 * 1024;
    std::cout << answered << " of 100 pages answered within 2 s; at most " << mostHeld / kMiB
              << " MiB held in replies, the heap at most " << heap.peak() / kMiB << " MiB above its start\n";
    EXPECT_GE(answered, 95);
    EXPECT_LE(mostHeld, HeadGatedHttpServer::kReplyBudgetBytes);
    // Beyond the replies, the server holds little: request heads, the pages on their way.
    if (test::HeapUse::isCounted()) {
        EXPECT_LE(heap.peak(), static_cast<std::int64_t>(HeadGatedHttpServer::kReplyBudgetBytes) + 16 * kMiB);
    }
}

// A file larger than a reply may be is refused with 500 before a byte of it is read: the heap never
// holds it (every thread's blocks counted while the request is out).
TEST_F(LocalFileServerTest, AFileLargerThanAReplyMayBeIsRefusedBeforeItIsRead)
{
    test::writeFile(html / "huge.bin", "");
    std::filesystem::resize_file(html / "huge.bin", 16 * HeadGatedHttpServer::kMaxReplyBytes);
    std::optional<httplib::Result> answer;
    std::int64_t mostHeld = 0;
    {
        const test::HeapUse heap(test::HeapUse::Of::everyThread);
        answer = get("/html/huge.bin");
        mostHeld = heap.peak();
    }
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->status, 500);
    if (test::HeapUse::isCounted()) {
        EXPECT_LT(mostHeld, static_cast<std::int64_t>(HeadGatedHttpServer::kMaxReplyBytes));
    }
    EXPECT_EQ(get("/html/blocked.html")->status, 200);
}

// Every thread of this process, and the processes it starts meanwhile, on one processor until this is
// destroyed, the gate's thread at the lowest priority: a loaded machine, where the gate gets its turn
// last.
class GateOnABusyMachine {
public:
    GateOnABusyMachine()
    {
        ::sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        for (const pid_t thread : test::threadsNamed(""))
            ::sched_setaffinity(thread, sizeof one, &one);
        for (const pid_t gate : test::threadsNamed("head-gate"))
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(gate), 19);
    }
    ~GateOnABusyMachine()
    {
        for (const pid_t thread : test::threadsNamed(""))
            ::sched_setaffinity(thread, sizeof m_before, &m_before);
        for (const pid_t gate : test::threadsNamed("head-gate"))
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(gate), 0);
    }
    GateOnABusyMachine(const GateOnABusyMachine&) = delete;
    GateOnABusyMachine& operator=(const GateOnABusyMachine&) = delete;

private:
    cpu_set_t m_before{};
};

// Three processes hold 600 connections that each sent part of a head, more than the server holds, and
// open a new one as soon as one is cut, while requests are made one after another on a busy machine: a
// request whose head has arrived is never the one cut to make room, however late the gate reads it.
TEST_F(LocalFileServerTest, AConnectFloodOfPartialHeadsCutsNoRequestThatHasArrived)
{
    ASSERT_TRUE(roomForDescriptors(4 * kFloodDescriptors));
    constexpr std::size_t kHeld = 600;
    static_assert(kHeld > HeadGatedHttpServer::kMaxConnections);
    GateOnABusyMachine busy;
    test::PartialHeadFlood flood(server.boundPort(), 3, kHeld);
    ASSERT_TRUE(flood.started());
    EXPECT_TRUE(test::eventually([&] { return flood.cut() >= 100; }));

    int answered = 0;
    for (int request = 0; request < 100; ++request) {
        const auto page = get("/html/blocked.html");
        answered += page && page->status == 200 ? 1 : 0;
    }
    std::cout << answered << " of 100 requests answered while " << flood.cut() << " partial heads were cut\n";
    EXPECT_GE(answered, 95);
}

// A HeadGatedHttpServer of its own on a free loopback port, with the routes a test gives it before
// listen(), and handlers that a test holds in the workers until it lets them go.
class GatedServerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        letHeldGo();
        if (accepting.joinable()) {
            server.stop();
            accepting.join();
        }
        server.stopGate();
    }

    void listen()
    {
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        accepting = std::thread([this] { server.listen_after_bind(); });
        ASSERT_TRUE(test::eventually([this] { return server.is_running(); }));
    }

    // For a handler: waits until the test lets it go.
    void holdUntilLetGo()
    {
        std::unique_lock lock(holding);
        ++held;
        letGo.wait(lock, [this] { return released; });
    }
    int heldNow()
    {
        std::lock_guard lock(holding);
        return held;
    }
    void letHeldGo()
    {
        {
            std::lock_guard lock(holding);
            released = true;
        }
        letGo.notify_all();
    }

    HeadGatedHttpServer server;
    std::thread accepting;
    int port = 0;
    std::mutex holding;
    std::condition_variable letGo;
    int held = 0;
    bool released = false;
};

// Every worker is held, making a reply, while a request waits for one, until past their connections'
// deadlines: once the workers are free, no reply they made is sent, nor the refusal of one whose making
// failed; the waiting request is dropped unserved, and the next one is served.
TEST_F(GatedServerTest, NothingIsSentForARequestWhoseTimeRanOut)
{
    std::atomic<int> served{0};
    server.Get("/held", [this](const httplib::Request&, httplib::Response& response) {
        holdUntilLetGo();
        response.set_content("held", "text/plain");
    });
    server.Get("/held-failing", [this](const httplib::Request&, httplib::Response& response) {
        holdUntilLetGo();
        response.set_content("never sent", "text/plain");
    });
    server.Get("/counted", [&](const httplib::Request&, httplib::Response& response) {
        ++served;
        response.set_content("counted", "text/plain");
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response&) {
        if (request.path == "/held-failing")
            throw std::bad_alloc();
    });
    listen();
    std::vector<int> holders;
    for (std::size_t worker = 0; worker < HeadGatedHttpServer::kWorkerCount; ++worker) {
        holders.push_back(sendTo(port, rawGet(worker % 2 == 0 ? "/held" : "/held-failing")));
        ASSERT_GE(holders.back(), 0);
    }
    ASSERT_TRUE(
        test::eventually([&] { return heldNow() == static_cast<int>(HeadGatedHttpServer::kWorkerCount); }));

    const int waiting = sendTo(port, rawGet("/counted"));
    ASSERT_GE(waiting, 0);
    // The measurement: the request's time runs out. It runs from when the server took the connection,
    // which it did before it read the request.
    ASSERT_TRUE(test::eventually([&] { return readByServer(waiting, port); }));
    std::this_thread::sleep_for(HeadGatedHttpServer::kConnectionDeadline + std::chrono::milliseconds(100));
    letHeldGo();
    const auto answer = answerOn(waiting);
    EXPECT_EQ(answer, "") << "a request past its deadline was answered";
    EXPECT_EQ(served, 0) << "a request past its deadline was served";
    for (std::size_t worker = 0; worker < holders.size(); ++worker)
        EXPECT_EQ(answerOn(holders[worker]), "")
            << "a reply finished past its deadline was sent (worker " << worker << ")";

    EXPECT_TRUE(rawExchange(port, rawGet("/counted")).ends_with("counted"));
    EXPECT_EQ(served, 1);
}

// Replies that cannot be made (larger than a reply may be, or failing on the way: the library catches
// what a handler throws, not what its logger does) are refused each on its own, on every worker, and
// their connections closed; the server serves on. The bound on a reply is lowered: making megabytes
// sixteen times over can take a slow machine past the connection's deadline, and a reply made too late is
// rightly dropped unanswered.
TEST_F(GatedServerTest, AReplyThatCannotBeMadeIsRefusedAndTheServerServesOn)
{
    constexpr std::size_t maxReplyBytes = 64 * 1024;
    server.setMaxReplyBytes(maxReplyBytes);
    server.Get("/fine", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fine", "text/plain");
    });
    server.Get("/too-large", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(maxReplyBytes, 'x'), "application/octet-stream");
    });
    server.Get("/out-of-memory", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("never sent", "text/plain");
    });
    server.Get("/failing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("never sent", "text/plain");
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response&) {
        if (request.path == "/out-of-memory")
            throw std::bad_alloc();
        if (request.path == "/failing")
            throw std::runtime_error("the log is full");
    });
    listen();
    const auto before = test::openDescriptors();
    for (std::size_t round = 0; round < 2 * HeadGatedHttpServer::kWorkerCount; ++round) {
        for (const auto path : {"/too-large", "/out-of-memory", "/failing"}) {
            const auto answer = rawExchange(port, rawGet(path));
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 500 "))
                << path << " answered " << answer.size() << " bytes:\n"
                << headOf(answer);
            EXPECT_EQ(answer.find("never sent"), std::string::npos) << path;
        }
    }
    EXPECT_TRUE(rawExchange(port, rawGet("/fine")).ends_with("fine"));
    // The gate was given every connection back and closed it.
    EXPECT_TRUE(test::eventually([&] { return test::openDescriptors() <= before; }))
        << test::openDescriptors() << " open, " << before << " before";
}

TEST(LocalFileServer, ListensOnLoopbackOnlyAndStopsCleanly)
{
    test::TempDir folder;
    LocalFileServer server(0, folder.path());
    ASSERT_EQ(server.start(), std::nullopt);
    const int port = server.boundPort();
    EXPECT_EQ(server.start(), std::nullopt) << "a second start keeps the running server";
    EXPECT_EQ(server.boundPort(), port);

    // Taken port: the second server holds another one.
    LocalFileServer rival(port, folder.path());
    EXPECT_EQ(rival.start(), std::nullopt);
    EXPECT_GT(rival.boundPort(), 0);
    EXPECT_NE(rival.boundPort(), port);
    rival.stop();

    server.stop();
    server.stop();
    EXPECT_EQ(server.boundPort(), 0);
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    EXPECT_FALSE(client.Get("/hello"));

    LocalFileServer never(0, folder.path());
    never.stop();
}

// Another process (another user's helper, anything local) listening on 127.0.0.1 until destroyed: on the
// helper's port 9463 when that is free, else on a free port of its own. A port some other process holds
// already (a real helper, one another test started) may be given up at any moment, so the test asks the
// server for a port this listener holds for certain.
class ForeignListener {
public:
    ForeignListener()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            const auto listenOn = [](int port) -> int {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<std::uint16_t>(port));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                    ::close(fd);
                    return 0;
                }
                return ntohs(address.sin_port);
            };
            int port = listenOn(LocalFileServer::kPort);
            if (port == 0)
                port = listenOn(0);
            [[maybe_unused]] auto written = ::write(ready[1], &port, sizeof port);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        if (m_pid < 0 || ::read(ready[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        ::close(ready[0]);
    }
    ~ForeignListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The port held, or 0 when none could be taken.
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

TEST(LocalFileServer, WhenItsPortIsTakenEveryAddressIsBuiltFromThePortItHolds)
{
    test::TempHome home;
    const auto html = home.baseFolder() / "html";
    std::filesystem::create_directories(html);
    test::writeFile(html / "blocked.html", "<html>blocked</html>");
    ForeignListener foreign;
    const int taken = foreign.port();
    ASSERT_GT(taken, 0);

    auto server = std::make_shared<LocalFileServer>(taken, html);
    server->publishPortInRuntimeFolder();
    const auto proxySettings = std::make_shared<platform::FakeSystemProxySettings>();
    const auto services = blockEngineServices(server, proxySettings);
    ASSERT_EQ(services.localFileServer->start(), std::nullopt);
    const int port = server->boundPort();
    ASSERT_GT(port, 0);
    EXPECT_NE(port, taken);
    const auto portFile = LocalFileServer::portFilePath();
    ASSERT_TRUE(portFile);
    EXPECT_EQ(test::readFile(*portFile), std::to_string(port) + "\n");

    const auto local = "http://127.0.0.1:" + std::to_string(port);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(10));
    const auto page = client.Get("/html/blocked.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<html lang=\"en\">blocked</html>");

    // The blocked page, the proxy entry of the auto-configuration file and the desktop's proxy address.
    auto blocklist = std::make_shared<Blocklist>("uuid", "Work");
    blocklist->customWebsites = {"b.c", "127.0.0.1"};
    Configuration::setShared(nullptr);
    Configuration::update(
        [](Configuration& c) { c.redirectMethod = Configuration::RedirectMethod::localServer; });
    const auto website = services.makeWebsiteBlocking(blocklist, nullptr);
    const auto* executor = dynamic_cast<const BlockWebsiteExecutor*>(website.get());
    ASSERT_NE(executor, nullptr);
    EXPECT_EQ(executor->redirectTarget(), local + "/html/blocked.html");
    EXPECT_NE(executor->pacFileText().find("PROXY 127.0.0.1:" + std::to_string(port) + ";"),
              std::string::npos);
    // Our own pages are never blocked; what listens on 9463 now is not ours.
    EXPECT_FALSE(executor->isBlocked(local + "/html/blocked.html"));
    EXPECT_TRUE(executor->isBlocked("http://127.0.0.1:9463/html/blocked.html"));
    services.proxyControl->setupProxy("eth0");
    EXPECT_EQ(proxySettings->changes(), std::vector<std::string>{"auto " + local + "/html/current.pac"});
    services.proxyControl->unsetProxy("eth0");

    services.localFileServer->stop();
    EXPECT_FALSE(std::filesystem::exists(*portFile));
    Configuration::setShared(nullptr);
}

} // namespace
