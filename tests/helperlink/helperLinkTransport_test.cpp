// The link's transport over real Unix sockets: request and reply frames, the no-reply answer, peers
// that go away, concurrent connections, frames that break the rules.
#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkListener.h"
#include "platform/BackgroundThreads.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/UnixSocket.h"
#include "platform/UnixSocketListener.h"
#include "support/Eventually.h"
#include "support/ForeignListener.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kService = "com.calmora.TransportTest";

// Answers by the method's name: "echo" replies with its argument, "silent" ends without replying,
// "block" waits until two connections are inside it at once.
class TestObject final : public LinkExportedObject {
public:
    const LinkInterface& exportedInterface() const override
    {
        static const LinkInterface interface {
            "TestProtocol",
            {
                {"echo:", {LinkArgumentKind::text}, LinkReplyKind::text}, {"silent", {}, LinkReplyKind::text},
                    {"block", {}, LinkReplyKind::text}, {"huge", {}, LinkReplyKind::text},
                    {"throw", {}, LinkReplyKind::text},
                {
                    "note:", {LinkArgumentKind::integer}, LinkReplyKind::none
                }
            }
        };
        return interface;
    }
    void invoke(const LinkMessage& message, const ReplyFunction& reply) override
    {
        if (message.method == "echo:")
            reply(message.args[0]);
        else if (message.method == "throw")
            throw std::runtime_error("database is locked");
        else if (message.method == "huge")
            reply(std::string(platform::UnixSocket::kMaxFrameSize, 'x'));
        else if (message.method == "block") {
            rendezvous.arrive_and_wait();
            reply("together");
        } else if (message.method == "note:") {
            std::lock_guard lock(mutex);
            notes.push_back(message.args[0].get<std::int64_t>());
        }
    }
    std::barrier<> rendezvous{2};
    std::mutex mutex;
    std::vector<std::int64_t> notes;
};

class Delegate final : public LinkListener::Delegate {
public:
    explicit Delegate(std::shared_ptr<TestObject> object) : m_object(std::move(object)) {}
    bool shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection) override
    {
        ++accepted;
        connection.setExportedObject(m_object);
        return true;
    }
    std::atomic<int> accepted{0};

private:
    std::shared_ptr<TestObject> m_object;
};

// What became of one request: its reply, an error (whose text is kept in `failure`), or nothing within
// the wait. Shared with the request's handlers, which may still run after a wait gave up.
struct Outcome {
    std::promise<std::string> promise;
    std::atomic<bool> settled{false};
    std::string failure; // read only once the wait says "error"
    void settle(std::string value)
    {
        if (!settled.exchange(true))
            promise.set_value(std::move(value));
    }
    void fail(std::string text)
    {
        if (!settled.exchange(true)) {
            failure = std::move(text);
            promise.set_value("error");
        }
    }
    std::string wait(std::chrono::milliseconds timeout = 60s)
    {
        auto future = promise.get_future();
        return future.wait_for(timeout) == std::future_status::ready ? future.get() : "<nothing>";
    }
};

std::shared_ptr<Outcome> request(const std::shared_ptr<LinkConnection>& connection,
                                 const LinkMessage& message)
{
    auto outcome = std::make_shared<Outcome>();
    connection->send(
        message, LinkReplyKind::text,
        [outcome](const nlohmann::json& value) { outcome->settle("reply:" + value.get<std::string>()); },
        [outcome](const std::string& failure) { outcome->fail(failure); });
    return outcome;
}

std::shared_ptr<Outcome> request(const std::string& path, const LinkMessage& message)
{
    return request(std::make_shared<LinkConnection>(path), message);
}

// A bare listener on `path` that counts the connections it served and keeps what it reports.
class CountingListener {
public:
    explicit CountingListener(const std::string& path)
    {
        std::string error;
        if (!listener.bindTo(path, error))
            throw std::runtime_error(error);
    }
    std::vector<std::string> reported()
    {
        std::lock_guard lock(mutex);
        return reports;
    }

    std::atomic<int> served{0};
    std::mutex mutex;
    std::vector<std::string> reports;
    platform::UnixSocketListener listener{[this](platform::UnixSocket&) { ++served; },
                                          [this](const std::string& line) {
                                              std::lock_guard lock(mutex);
                                              reports.push_back(line);
                                          }};
};

using test::eventually;

class HelperLinkTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener.setDelegate(delegate);
        std::string error;
        ASSERT_TRUE(listener.resume(error)) << error;
        path = listener.endpoint().socketPath;
    }

    test::TempHome home;
    std::shared_ptr<TestObject> object = std::make_shared<TestObject>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>(object);
    std::mutex reportMutex;
    std::vector<std::string> reports;
    LinkListener listener{kService, [this](const std::string& line) {
                              std::lock_guard lock(reportMutex);
                              reports.push_back(line);
                          }};
    std::string path;

    std::vector<std::string> reported()
    {
        std::lock_guard lock(reportMutex);
        return reports;
    }

    // A bare server on NAME.sock in the link's folder that serves each connection with `serve`; its path.
    std::string startRawServer(const std::string& name, platform::UnixSocketListener::ConnectionHandler serve)
    {
        const auto rawPath = (home.runtimeDir() / "calmora" / (name + ".sock")).string();
        rawServers.push_back(
            std::make_unique<platform::UnixSocketListener>(std::move(serve), [](const std::string&) {}));
        std::string error;
        EXPECT_TRUE(rawServers.back()->bindTo(rawPath, error)) << error;
        rawServers.back()->start();
        return rawPath;
    }
    std::vector<std::unique_ptr<platform::UnixSocketListener>> rawServers;
};

TEST_F(HelperLinkTransportTest, SocketLivesInAnOwnerOnlyRuntimeFolder)
{
    EXPECT_EQ(path, (home.runtimeDir() / "calmora" / (std::string(kService) + ".sock")).string());
    struct stat status {};
    ASSERT_EQ(::stat((home.runtimeDir() / "calmora").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(HelperLinkTransportTest, ReplyReachesTheReplyHandler)
{
    auto outcome = request(path, {"echo:", {"hello"}});
    EXPECT_EQ(outcome->wait(), "reply:hello");
}

TEST_F(HelperLinkTransportTest, NoReplyRunsNeitherHandler)
{
    auto outcome = request(path, {"silent", nlohmann::json::array()});
    EXPECT_EQ(outcome->wait(500ms), "<nothing>");
}

TEST_F(HelperLinkTransportTest, MessagesWithoutReplyShareOneConnectionInOrder)
{
    auto connection = std::make_shared<LinkConnection>(path);
    std::atomic<int> errors{0};
    for (int value = 1; value <= 3; ++value)
        connection->send({"note:", {value}}, LinkReplyKind::none, {}, [&](const std::string&) { ++errors; });
    eventually([&] {
        std::lock_guard lock(object->mutex);
        return object->notes.size() == 3;
    });
    std::lock_guard lock(object->mutex);
    EXPECT_EQ(object->notes, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(errors, 0);
}

TEST_F(HelperLinkTransportTest, TwoConnectionsAreServedAtTheSameTime)
{
    // Each request only returns once the other one is being served too.
    auto first = request(path, {"block", nlohmann::json::array()});
    auto second = request(path, {"block", nlohmann::json::array()});
    EXPECT_EQ(first->wait(), "reply:together");
    EXPECT_EQ(second->wait(), "reply:together");
}

TEST_F(HelperLinkTransportTest, AHandlerThatThrowsEndsOnlyItsConnectionAndIsReported)
{
    auto failed = request(path, {"throw", nlohmann::json::array()});
    EXPECT_EQ(failed->wait(), "error");
    EXPECT_EQ(reported(),
              std::vector<std::string>{"A connection on " + path + " failed: database is locked"});
    auto outcome = request(path, {"echo:", {"still serving"}});
    EXPECT_EQ(outcome->wait(), "reply:still serving");
}

TEST_F(HelperLinkTransportTest, AReplyThatArrivesInPiecesIsPutTogether)
{
    // A server that answers with its frame cut into pieces, sent with pauses in between.
    const auto rawPath = startRawServer("pieces", [](platform::UnixSocket& socket) {
        std::string payload, error;
        socket.readFrame(payload, error);
        const std::string body = linkreply::encodeReply("in pieces");
        std::string frame(4, '\0');
        frame[3] = static_cast<char>(body.size());
        frame += body;
        for (const auto& piece : {frame.substr(0, 2), frame.substr(2, 5), frame.substr(7)}) {
            std::this_thread::sleep_for(20ms);
            ::send(socket.fd(), piece.data(), piece.size(), MSG_NOSIGNAL);
        }
    });
    EXPECT_EQ(request(rawPath, {"echo:", {"x"}})->wait(), "reply:in pieces");
}

TEST_F(HelperLinkTransportTest, NoListenerGoesToTheErrorHandler)
{
    auto outcome = request((home.runtimeDir() / "calmora" / "nobody.sock").string(), {"echo:", {"x"}});
    EXPECT_EQ(outcome->wait(), "error");
}

TEST_F(HelperLinkTransportTest, PeerThatClosesBeforeTheReplyGoesToTheErrorHandler)
{
    // A server that reads the request and hangs up without answering.
    const auto rawPath = startRawServer("hangup", [](platform::UnixSocket& socket) {
        std::string payload, error;
        socket.readFrame(payload, error);
    });
    auto outcome = request(rawPath, {"echo:", {"x"}});
    EXPECT_EQ(outcome->wait(), "error");
}

TEST_F(HelperLinkTransportTest, ServerSurvivesAClientThatLeavesBeforeItsReply)
{
    std::string error;
    {
        auto socket = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(socket) << error;
        ASSERT_TRUE(socket->writeFrame(LinkMessage{"echo:", {"gone"}}.encode(), error));
    }
    auto outcome = request(path, {"echo:", {"still here"}});
    EXPECT_EQ(outcome->wait(), "reply:still here");
}

TEST_F(HelperLinkTransportTest, FramesThatBreakTheRulesCloseTheConnection)
{
    struct Case {
        const char* name;
        std::string frame;
        bool protocolError;
    };
    const std::vector<Case> cases{
        {"not json", "{{{", true},
        {"not a request", R"({"method": 1, "args": []})", true},
        {"unknown method", LinkMessage{"launch:", {"x"}}.encode(), true},
        {"wrong argument kind", LinkMessage{"echo:", {42}}.encode(), true},
        {"missing argument", LinkMessage{"echo:", nlohmann::json::array()}.encode(), true},
        {"integer out of range", R"({"method": "note:", "args": [18446744073709551615]})", true},
        {"nested too deep",
         R"({"method": "echo:", "args": [)" + std::string(20000, '[') + std::string(20000, ']') + "]}", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto before = reported().size();
        std::string error;
        auto socket = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(socket) << error;
        ASSERT_TRUE(socket->writeFrame(testCase.frame, error));
        std::string payload;
        EXPECT_EQ(socket->readFrame(payload, error, 60s), platform::UnixSocket::ReadResult::closed);
        const auto lines = reported();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), "XPC protocol error, should be TestProtocol");
    }
}

TEST_F(HelperLinkTransportTest, OversizedFrameClosesTheConnection)
{
    std::string error;
    auto socket = platform::UnixSocket::connectTo(path, error);
    ASSERT_TRUE(socket) << error;
    // A header announcing one byte more than the limit; the server must not wait for the body.
    const std::uint32_t size = platform::UnixSocket::kMaxFrameSize + 1;
    const unsigned char header[4] = {static_cast<unsigned char>(size >> 24),
                                     static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    ASSERT_EQ(::write(socket->fd(), header, 4), 4);
    std::string payload;
    EXPECT_EQ(socket->readFrame(payload, error, 60s), platform::UnixSocket::ReadResult::closed);
    // The listener still serves others.
    auto outcome = request(path, {"echo:", {"after"}});
    EXPECT_EQ(outcome->wait(), "reply:after");

    // A reply too large to send ends the connection, so its sender does not wait out its bound. Making
    // that reply takes seconds under ThreadSanitizer on a crowded machine: what the sender heard is read
    // once its own bound is surely past, and must not be that bound's end.
    auto huge = request(path, {"huge", nlohmann::json::array()});
    ASSERT_EQ(huge->wait(test::waitBound(LinkConnection::kReplyTimeout + 60s)), "error");
    EXPECT_NE(huge->failure, "timed out waiting for the peer");
}

TEST_F(HelperLinkTransportTest, ConnectionsBeyondTheCapAreClosedAndReportedOnce)
{
    std::string error;
    std::vector<platform::UnixSocket> held;
    for (long count = 0; count < platform::UnixSocketListener::kMaxConnections; ++count) {
        auto socket = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(socket) << error;
        held.push_back(std::move(*socket));
    }
    ASSERT_TRUE(
        eventually([&] { return delegate->accepted == platform::UnixSocketListener::kMaxConnections; }));

    for (int extra = 0; extra < 2; ++extra) {
        auto socket = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(socket) << error;
        std::string payload;
        EXPECT_EQ(socket->readFrame(payload, error, 60s), platform::UnixSocket::ReadResult::closed);
    }
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              "Refused connections on " + path + ": " +
                              std::to_string(platform::UnixSocketListener::kMaxConnections) + " are open"}));

    // Once a connection ends, a new one is served again.
    held.pop_back();
    EXPECT_TRUE(eventually([&] { return request(path, {"echo:", {"again"}})->wait() == "reply:again"; }));
}

TEST(LinkListenerBudget, AFrameThatWouldPassWhatAllConnectionsMayBufferIsRefused)
{
    test::TempHome home;
    auto object = std::make_shared<TestObject>();
    std::mutex reportMutex;
    std::vector<std::string> reports;
    constexpr std::size_t kBudget = 1024 * 1024;
    LinkListener listener(
        "com.calmora.BudgetTest",
        [&](const std::string& line) {
            std::lock_guard lock(reportMutex);
            reports.push_back(line);
        },
        kBudget);
    listener.setDelegate(std::make_shared<Delegate>(object));
    std::string error;
    ASSERT_TRUE(listener.resume(error)) << error;
    const auto path = listener.endpoint().socketPath;

    // A legal request padded to 400 KiB: two fit into the budget at once, a third does not.
    std::string frame = R"({"method":"echo:","args":["padded"]})";
    frame.resize(400 * 1024, ' ');
    const std::uint32_t size = static_cast<std::uint32_t>(frame.size());
    const std::string wire = std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                                         static_cast<char>(size >> 8), static_cast<char>(size)} +
                             frame;
    const auto sendPart = [](platform::UnixSocket& socket, std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return; // the listener closed this one
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    };
    // Ended by the listener: an end of stream, or a reset once it dropped what we had sent.
    const auto isClosed = [](const platform::UnixSocket& socket) {
        char byte;
        const auto got = ::recv(socket.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    };
    std::vector<platform::UnixSocket> started;
    for (int count = 0; count < 3; ++count) {
        auto socket = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(socket) << error;
        // All but the last byte: the frame stays buffered.
        sendPart(*socket, std::string_view(wire).substr(0, wire.size() - 1));
        started.push_back(std::move(*socket));
    }
    ASSERT_TRUE(
        eventually([&] { return std::count_if(started.begin(), started.end(), isClosed) == 1; }, 20s));
    {
        std::lock_guard lock(reportMutex);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "Closed a connection on com.calmora.BudgetTest: frame of 409600 bytes refused: "
                              "too much is buffered now");
    }

    // Finished frames are answered and give their room back for the next ones.
    for (auto& socket : started) {
        if (isClosed(socket))
            continue;
        sendPart(socket, std::string_view(wire).substr(wire.size() - 1));
        std::string reply;
        ASSERT_EQ(socket.readFrame(reply, error, 60s), platform::UnixSocket::ReadResult::frame) << error;
        EXPECT_EQ(reply, R"({"reply":"padded"})");
    }
    for (int count = 0; count < 2; ++count) {
        auto socket = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(socket) << error;
        sendPart(*socket, wire);
        std::string reply;
        EXPECT_EQ(socket->readFrame(reply, error, 60s), platform::UnixSocket::ReadResult::frame) << error;
    }
}

TEST_F(HelperLinkTransportTest, SecondListenerOnALiveSocketIsRefusedButAStaleOneIsReplaced)
{
    LinkListener second{kService, [](const std::string&) {
                        }};
    std::string error;
    EXPECT_FALSE(second.resume(error));
    EXPECT_NE(error.find("already listens"), std::string::npos) << error;

    // A socket file left behind by a listener that died (bound, then closed without removal) is
    // taken over; a path that is not a socket is left alone.
    const auto stalePath = home.runtimeDir() / "calmora" / "com.calmora.Stale.sock";
    {
        platform::UnixSocket dead(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stalePath.c_str());
        ASSERT_EQ(::bind(dead.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(stalePath));
    LinkListener replacing{"com.calmora.Stale", [](const std::string&) {
                           }};
    EXPECT_TRUE(replacing.resume(error)) << error;

    test::writeFile(home.runtimeDir() / "calmora" / "com.calmora.NotASocket.sock", "x");
    LinkListener blocked{"com.calmora.NotASocket", [](const std::string&) {
                         }};
    EXPECT_FALSE(blocked.resume(error));
    EXPECT_EQ(test::readFile(home.runtimeDir() / "calmora" / "com.calmora.NotASocket.sock"), "x");
}

TEST(UnixSocketFrames, AStalledFrameTimesOutHoldingOnlyWhatArrived)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    platform::UnixSocket reader(ends[0]);
    platform::UnixSocket writer(ends[1]);
    // A peer that announces the largest frame and then trickles bytes, each well within the idle bound.
    const std::uint32_t size = platform::UnixSocket::kMaxFrameSize;
    const unsigned char header[4] = {static_cast<unsigned char>(size >> 24),
                                     static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    ASSERT_EQ(::write(writer.fd(), header, 4), 4);
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread trickle([&] {
        while (!done) {
            if (::write(writer.fd(), "x", 1) == 1)
                ++sent;
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    std::string payload;
    std::string error;
    const auto result = reader.readFrame(payload, error, 30s, 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    done = true;
    trickle.join();
    EXPECT_EQ(result, platform::UnixSocket::ReadResult::timedOut);
    EXPECT_LT(elapsed, 30s);
    EXPECT_LE(payload.size(), static_cast<std::size_t>(sent));
    EXPECT_EQ(payload.find_first_not_of('x'), std::string::npos);
    // Nothing near the announced size was committed for it.
    EXPECT_LT(payload.capacity(), 1u << 20);
}

// A reply whose frame begins but never completes, though each byte comes well within the idle bound,
// ends in the error handler once the frame's time is up.
TEST(LinkConnectionReply, AReplyFrameThatNeverCompletesFails)
{
    test::TempDir folder;
    const auto path = (folder.path() / "trickle.sock").string();
    std::atomic<bool> done{false};
    platform::UnixSocketListener server(
        [&](platform::UnixSocket& socket) {
            std::string request;
            std::string error;
            if (socket.readFrame(request, error, 20s) != platform::UnixSocket::ReadResult::frame)
                return;
            const unsigned char header[4] = {0, 0x10, 0, 0}; // 1 MiB announced
            if (::send(socket.fd(), header, 4, MSG_NOSIGNAL) != 4)
                return;
            while (!done && ::send(socket.fd(), "x", 1, MSG_NOSIGNAL) == 1)
                std::this_thread::sleep_for(20ms);
        },
        [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server.bindTo(path, error)) << error;
    server.start();

    auto outcome = request(std::make_shared<LinkConnection>(path, 300ms), {"echo:", {"x"}});
    EXPECT_EQ(outcome->wait(20s), "error");
    done = true;
}

TEST(UnixSocketListener, RunningOutOfDescriptorsBacksOffIsReportedOnceAndRecovers)
{
    test::TempDir folder;
    const auto path = (folder.path() / "busy.sock").string();
    CountingListener counting(path);
    counting.listener.start();
    std::string error;

    // Fill every descriptor below a low limit, then free one for the client: the listener has none left.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit low = original;
    low.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler{::open("/dev/null", O_RDONLY)};
    ASSERT_GE(filler.front(), 0);
    for (int fd; (fd = ::dup(filler.front())) >= 0;)
        filler.push_back(fd);
    ASSERT_FALSE(filler.empty());
    ::close(filler.back());
    filler.pop_back();
    auto client = platform::UnixSocket::connectTo(path, error);
    ASSERT_TRUE(client) << error;
    ASSERT_TRUE(eventually([&] { return !counting.reported().empty(); }));

    // While it waits for descriptors, the listener must not spin.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(platform::UnixSocketListener::kAcceptBackOff * 4);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage& usage) {
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    EXPECT_LT(cpu(after) - cpu(before), (std::chrono::steady_clock::now() - wallStart) / 4);

    for (int fd : filler)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_TRUE(eventually([&] { return counting.served == 1; }));
    EXPECT_EQ(counting.reported(), (std::vector<std::string>{"Cannot accept connections on " + path +
                                                             ": Too many open files; retrying"}));
}

TEST(LinkRuntimeDirectory, AFolderOpenToOthersIsSetBackToOwnerOnlyByListenersAndClients)
{
    test::TempHome home;
    const auto folder = home.runtimeDir() / "calmora";
    const auto mode = [&] {
        struct stat status {};
        return ::stat(folder.c_str(), &status) == 0 ? status.st_mode & 0777 : 0u;
    };
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    LinkListener listener{kService, [](const std::string&) {
                          }};
    std::string error;
    ASSERT_TRUE(listener.resume(error)) << error;
    EXPECT_EQ(mode(), 0700u);

    ::chmod(folder.c_str(), 0711);
    request(LinkConnection::toService(kService), {"echo:", {"x"}});
    EXPECT_EQ(mode(), 0700u);
}

TEST(LinkRuntimeDirectory, WithoutARuntimeFolderItIsAnOwnerOnlyFolderInTheUsersOwnCache)
{
    test::TempHome home;
    test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // Where the folder once was, in /tmp, anyone may plant a folder or a link of theirs first: it is no
    // hindrance. (Planted here only for the moment of the test, and only where nothing is yet.)
    struct PlantedLink {
        fs::path path = "/tmp/calmora-" + std::to_string(::getuid());
        test::TempDir target;
        std::error_code planting;
        PlantedLink() { fs::create_directory_symlink(target.path(), path, planting); }
        ~PlantedLink()
        {
            if (!planting)
                fs::remove(path, planting);
        }
    } planted;

    struct Case {
        std::optional<std::string> cacheHome;
        fs::path expected;
    };
    for (const auto& [cacheHome, expected] :
         {Case{std::nullopt, home.home() / ".cache/calmora/run"},
          Case{(home.home() / "cache").string(), home.home() / "cache/calmora/run"}}) {
        test::ScopedEnv cache("XDG_CACHE_HOME", cacheHome);
        std::string error;
        EXPECT_EQ(platform::linkRuntimeDirectory(error), expected) << error;
        struct stat status {};
        ASSERT_EQ(::lstat(expected.c_str(), &status), 0) << expected;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(status.st_uid, ::geteuid());

        // Listener, client and the service manager's socket unit meet there.
        EXPECT_EQ(platform::socketPathForService(kService), expected / (std::string(kService) + ".sock"));
        LinkListener listener{kService, [](const std::string&) {
                              }};
        listener.setDelegate(std::make_shared<Delegate>(std::make_shared<TestObject>()));
        ASSERT_TRUE(listener.resume(error)) << error;
        EXPECT_EQ(listener.endpoint().socketPath, (expected / (std::string(kService) + ".sock")).string());
        EXPECT_EQ(request(LinkConnection::toService(kService), {"echo:", {"x"}})->wait(), "reply:x");
    }
}

TEST(LinkRuntimeDirectory, RefusesAFolderThatIsASymlink)
{
    test::TempHome home;
    std::filesystem::create_directories(home.runtimeDir());
    test::TempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), home.runtimeDir() / "calmora");
    std::string error;
    EXPECT_FALSE(platform::linkRuntimeDirectory(error));
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;

    // Nor does a client talk to a listener that waits behind such a folder.
    platform::UnixSocketListener planted(
        [](platform::UnixSocket& socket) {
            std::string payload, readError;
            if (socket.readFrame(payload, readError) == platform::UnixSocket::ReadResult::frame)
                socket.writeFrame(linkreply::encodeReply("planted"), readError);
        },
        [](const std::string&) {});
    ASSERT_TRUE(planted.bindTo((elsewhere.path() / (std::string(kService) + ".sock")).string(), error))
        << error;
    planted.start();
    EXPECT_EQ(request(LinkConnection::toService(kService), {"echo:", {"x"}})->wait(), "error");
}

} // namespace

namespace {

TEST(UnixSocketListener, RefusesAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A folder and socket everyone may reach, so that only the peer check stands in the way.
    test::TempDir folder;
    fs::permissions(folder.path(), fs::perms::all);
    const auto path = (folder.path() / "open.sock").string();
    CountingListener counting(path);
    ::chmod(path.c_str(), 0666);
    counting.listener.start();

    // A child starts with the parent's threads gone: none of an earlier reply wait may be left to join.
    platform::backgroundThreads()->joinAll();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(3);
        char byte;
        // The listener hangs up at once: end of stream (or a reset), never data.
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    counting.listener.stop();
    EXPECT_EQ(counting.served, 0);
    EXPECT_EQ(counting.reported(),
              (std::vector<std::string>{"Refused a connection on " + path + " from user 65534"}));
}

// The error a request on `connection` ends with, or "reply:" and its reply.
std::string outcomeOf(const std::shared_ptr<LinkConnection>& connection)
{
    auto outcome = std::make_shared<Outcome>();
    connection->send(
        {"echo:", {"x"}}, LinkReplyKind::text,
        [outcome](const nlohmann::json& value) { outcome->settle("reply:" + value.get<std::string>()); },
        [outcome](const std::string& error) { outcome->settle(error); });
    return outcome->wait();
}

TEST(LinkConnection, RefusesAListenerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    test::TempDir folder;
    const auto path = folder.path() / "foreign.sock";
    platform::backgroundThreads()->joinAll();
    test::ForeignListener foreign(path, 65534, linkreply::encodeReply("planted"));
    ASSERT_TRUE(foreign.listening());

    EXPECT_EQ(outcomeOf(std::make_shared<LinkConnection>(path.string())),
              "refused the listener on " + path.string() + ": it runs as user 65534, not as ours (0)");
}

TEST(LinkRuntimeDirectory, AFolderThatWasOpenToOthersLosesWhatTheyLeftInIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to leave entries of another user";
    test::TempHome home;
    const auto folder = home.runtimeDir() / "calmora";
    fs::create_directories(folder / "theirs/deeper");
    ::chmod(folder.c_str(), 0777);
    // Another account's listener in our socket's place, a file we would read, a folder of theirs with
    // things in it, and a link of theirs to a file of ours (which must not be followed).
    platform::backgroundThreads()->joinAll();
    test::ForeignListener planted(folder / (std::string(kService) + ".sock"), 65534,
                                  linkreply::encodeReply("planted"));
    ASSERT_TRUE(planted.listening());
    test::writeFile(folder / "helperDigests.json", "{}");
    test::writeFile(folder / "theirs/deeper/file", "x");
    test::TempDir elsewhere;
    test::writeFile(elsewhere.path() / "ours", "ours");
    fs::create_symlink(elsewhere.path() / "ours", folder / "link");
    for (const auto* name : {"helperDigests.json", "theirs", "theirs/deeper", "theirs/deeper/file", "link"})
        ASSERT_EQ(::lchown((folder / name).c_str(), 65534, 65534), 0) << name;
    test::writeFile(folder / "com.calmora.CalmoraHelper.pid", "1\n");

    std::string error;
    ASSERT_EQ(platform::linkRuntimeDirectory(error), folder) << error;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"com.calmora.CalmoraHelper.pid"});
    EXPECT_EQ(test::readFile(elsewhere.path() / "ours"), "ours");
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Our own listener takes the place, and our requests reach it.
    LinkListener listener{kService, [](const std::string&) {
                          }};
    listener.setDelegate(std::make_shared<Delegate>(std::make_shared<TestObject>()));
    ASSERT_TRUE(listener.resume(error)) << error;
    EXPECT_EQ(outcomeOf(LinkConnection::toService(kService)), "reply:x");
}

// The runtime folder as `uid` finds it, in a child that runs as that account only: the folder it gave, or
// "refused: " and why.
std::string runtimeDirectoryAsUser(uid_t uid)
{
    platform::backgroundThreads()->joinAll();
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        std::string error;
        const auto folder = platform::linkRuntimeDirectory(error);
        const auto text = folder ? folder->string() : "refused: " + error;
        ::_exit(::write(said[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(said[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = ::read(said[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(count));
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed: " + std::to_string(status);
}

// Mended by an ordinary account, which cannot remove a folder of another account's that holds a file: the
// folder is clean whenever it is given, at the first check and every later one, whether it was open to
// others or was left owner-only with their entries in it.
TEST(LinkRuntimeDirectory, EntriesOfAnotherUserThatCannotBeRemovedAreNeverKeptInTheFolderGiven)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    constexpr uid_t kUs = 4242;
    constexpr uid_t kThem = 65534;
    const std::string pidFile = "com.calmora.CalmoraHelper.pid";
    for (const mode_t mode : {0777u, 0700u}) {
        SCOPED_TRACE(mode == 0777u ? "open to others"
                                   : "owner-only, as a mend that stopped half way left it");
        test::TempHome home;
        const auto folder = home.runtimeDir() / "calmora";
        fs::create_directories(folder);
        for (const auto& ours : {home.home(), home.runtimeDir(), folder})
            ASSERT_EQ(::chown(ours.c_str(), kUs, kUs), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        for (int index = 0; index < 40; ++index) {
            const auto theirs = folder / ("theirs" + std::to_string(index));
            fs::create_directory(theirs);
            test::writeFile(theirs / "file", "x");
            ASSERT_EQ(::chown(theirs.c_str(), kThem, kThem), 0);
            ASSERT_EQ(::chown((theirs / "file").c_str(), kThem, kThem), 0);
        }
        platform::backgroundThreads()->joinAll();
        test::ForeignListener planted(folder / (std::string(kService) + ".sock"), kThem,
                                      linkreply::encodeReply("planted"));
        ASSERT_TRUE(planted.listening());
        test::writeFile(folder / pidFile, "1\n");
        ASSERT_EQ(::chown((folder / pidFile).c_str(), kUs, kUs), 0);

        for (const auto* check : {"first check", "second check"}) {
            SCOPED_TRACE(check);
            EXPECT_EQ(runtimeDirectoryAsUser(kUs), folder.string());
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(folder))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{pidFile});
            struct stat status {};
            ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_EQ(status.st_uid, kUs);
        }
        EXPECT_EQ(test::readFile(folder / pidFile), "1\n");
    }
}

TEST(LinkRuntimeDirectory, InTheCacheEveryFolderOnTheWayMustBeOursOrRootsAndClosedToOthers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand folders to another user";
    struct Case {
        const char* changed; // below the cache's parent
        uid_t owner;
        gid_t group;
        fs::perms mode;
        std::string refusal; // empty when the folder is fine
    };
    const auto ownerOnly = fs::perms::owner_all;
    const auto groupWrites = ownerOnly | fs::perms::group_all;
    const auto othersWrite = ownerOnly | fs::perms::others_all;
    for (const bool cacheInHome : {true, false}) {
        for (const auto& [changed, owner, group, mode, refusal] :
             {Case{"cache", 65534, 0, ownerOnly, "belongs to another user"},
              Case{"cache/calmora", 65534, 0, ownerOnly, "belongs to another user"},
              Case{"cache", 0, 0, othersWrite, "may be written by other users"},
              Case{"cache/calmora", 0, 65534, groupWrites, "may be written by other users"},
              Case{"cache/calmora", 0, 0, ownerOnly, ""},
              // The user's own private group (root's, here) may write: no other account is in it.
              Case{"cache", 0, 0, groupWrites, ""}}) {
            SCOPED_TRACE(std::string(cacheInHome ? "in the home: " : "outside the home: ") + changed);
            test::TempHome home;
            test::TempDir outside;
            const auto base = cacheInHome ? home.home() : outside.path();
            test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
            test::ScopedEnv cache("XDG_CACHE_HOME", (base / "cache").string());
            fs::create_directories(base / "cache/calmora");
            ASSERT_EQ(::chown((base / changed).c_str(), owner, group), 0);
            fs::permissions(base / changed, mode);

            std::string error;
            const auto folder = platform::linkRuntimeDirectory(error);
            if (refusal.empty()) {
                EXPECT_EQ(folder, base / "cache/calmora/run") << error;
            } else {
                EXPECT_EQ(folder, std::nullopt);
                EXPECT_EQ(error, (base / changed).string() + " " + refusal);
            }
        }
    }
}

} // namespace

namespace {

TEST(LinkListenerActivation, TakesTheSocketHandedOverByTheServiceManager)
{
    test::TempHome home;
    std::string error;
    ASSERT_TRUE(platform::linkRuntimeDirectory(error)) << error;
    const auto path = platform::socketPathForService("com.calmora.Activated").string();
    // In a child, as the service manager would start it: a listening socket on descriptor 3 and
    // LISTEN_PID / LISTEN_FDS naming it. Binding instead of adopting would fail, since the socket is live.
    // A child starts with the parent's threads gone: none of an earlier reply wait may be left to join.
    platform::backgroundThreads()->joinAll();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0 ||
            ::dup2(fd, 3) != 3)
            ::_exit(2);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
        LinkListener listener{"com.calmora.Activated", [](const std::string&) {
                              }};
        std::string resumeError;
        const bool adopted = listener.resume(resumeError) && !::getenv("LISTEN_FDS");
        listener.invalidate();
        // A handed-over socket is the service manager's: it stays in place.
        ::_exit(adopted && ::access(path.c_str(), F_OK) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
