#include "app/shell/SingleInstance.h"

#include "support/ForeignListener.h"
#include "support/TempDir.h"
#include "support/qt/QtEventually.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace calmora;
using namespace calmora::test;

namespace {

namespace fs = std::filesystem;

// Requests as the running instance received them.
class ReceivedRequests {
public:
    // `firstTakes`: how long the first request keeps its connection's thread, as a busy moment would.
    SingleInstance::RequestHandler handler(std::chrono::milliseconds firstTakes = {})
    {
        return [this, firstTakes, handedOn = std::make_shared<std::atomic_bool>(false)](
                   const SingleInstance::Request& request) {
            if (!handedOn->exchange(true))
                std::this_thread::sleep_for(firstTakes);
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(request.url.value_or("<reopen>"));
            m_changed.notify_all();
        };
    }
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, test::waitBound(std::chrono::seconds(20)),
                           [&] { return m_requests.size() >= count; });
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
};

TEST(SingleInstanceTest, ALaterStartHandsOverItsAddressOrAReopen)
{
    TempDir dir;
    const auto path = dir.path() / "instance.sock";
    ReceivedRequests received;
    SingleInstance first(path);
    std::string error;
    // Each start's request is taken on a thread of its own: the later one still comes second when the
    // first is slow to be handed on.
    ASSERT_EQ(first.claim({}, received.handler(std::chrono::milliseconds(300)), error),
              SingleInstance::Outcome::primary)
        << error;

    SingleInstance second(path);
    EXPECT_EQ(second.claim({"calmora://login/wechat/success?x=1"}, {}, error),
              SingleInstance::Outcome::handedOver);
    SingleInstance third(path);
    EXPECT_EQ(third.claim({}, {}, error), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(received.waitFor(2),
              (std::vector<std::string>{"calmora://login/wechat/success?x=1", "<reopen>"}));

    // Once the running one lets go (the relaunch), the next start takes over.
    first.release();
    SingleInstance next(path);
    EXPECT_EQ(next.claim({}, {}, error), SingleInstance::Outcome::primary) << error;
}

TEST(SingleInstanceTest, ASocketLeftByAnInstanceThatIsGoneIsReplaced)
{
    TempDir dir;
    const auto path = dir.path() / "instance.sock";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd); // the file stays, nobody listens
    }
    ASSERT_TRUE(fs::exists(path));
    SingleInstance instance(path);
    std::string error;
    EXPECT_EQ(instance.claim({}, {}, error), SingleInstance::Outcome::primary) << error;
}

// The running one holds its lock for its whole life: a later start that gets no answer from it ends
// instead of running beside it, whether 64 peers stall the socket or the socket is gone.
TEST(SingleInstanceTest, ALaterStartThatGetsNoAnswerDoesNotRunBesideTheRunningOne)
{
    TempDir dir;
    const auto path = dir.path() / "instance.sock";
    SingleInstance first(path, std::chrono::seconds(60));
    std::string error;
    ASSERT_EQ(first.claim({}, {}, error), SingleInstance::Outcome::primary) << error;
    EXPECT_TRUE(fs::exists(SingleInstance::lockPathFor(path)));

    std::vector<platform::UnixSocket> stalled;
    for (int i = 0; i < 64; ++i) {
        auto peer = platform::UnixSocket::connectTo(path.string(), error);
        ASSERT_TRUE(peer) << error;
        ASSERT_EQ(::write(peer->fd(), "\0\0", 2), 2);
        stalled.push_back(std::move(*peer));
    }
    SingleInstance crowdedOut(path);
    EXPECT_EQ(crowdedOut.claim({"calmora://crowded"}, {}, error), SingleInstance::Outcome::unanswered);
    EXPECT_NE(error.find("does not answer"), std::string::npos) << error;
    stalled.clear();

    fs::remove(path);
    SingleInstance withoutSocket(path);
    EXPECT_EQ(withoutSocket.claim({}, {}, error), SingleInstance::Outcome::unanswered);
    EXPECT_FALSE(fs::exists(path)); // no second listener was made

    first.release();
    SingleInstance next(path);
    EXPECT_EQ(next.claim({}, {}, error), SingleInstance::Outcome::primary) << error;
}

// Another account's listener at the instance socket never gets what a start was opened with: the start
// becomes the running instance in its place, whether the lock is free or held by that account on a lock
// file of its own. Only a lock of ours that an instance of ours holds ends the start, with the refusal
// said.
TEST(SingleInstanceTest, AListenerOfAnotherUserNeverGetsTheLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    struct Case {
        const char* name;
        std::optional<uid_t> lockOwner; // the lock file's owner when it is there and held
        SingleInstance::Outcome outcome;
    };
    const std::string link = "calmora://login/wechat/success?userId=YWxpY2U%3D&accessToken=secret";
    for (const auto& [name, lockOwner, outcome] :
         {Case{"no lock held", std::nullopt, SingleInstance::Outcome::primary},
          Case{"their lock held", 65534, SingleInstance::Outcome::primary},
          Case{"our lock held", ::geteuid(), SingleInstance::Outcome::unanswered}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto path = dir.path() / "instance.sock";
        ForeignListener foreign(path, 65534, R"({"ok":true})");
        ASSERT_TRUE(foreign.listening());
        const auto lockPath = SingleInstance::lockPathFor(path);
        const int heldLock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(heldLock, 0);
        if (lockOwner) {
            ASSERT_EQ(::fchown(heldLock, *lockOwner, *lockOwner), 0);
            ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
        }

        ReceivedRequests received;
        SingleInstance started(path);
        std::string error;
        EXPECT_EQ(started.claim({link}, received.handler(), error), outcome) << error;
        EXPECT_EQ(foreign.received(), "");
        if (outcome == SingleInstance::Outcome::unanswered) {
            EXPECT_NE(error.find("refused the listener on " + path.string() + ": it runs as user 65534"),
                      std::string::npos)
                << error;
        } else {
            // Its own listener now takes the next start, and the lock is a file of ours.
            SingleInstance later(path);
            EXPECT_EQ(later.claim({"calmora://again"}, {}, error), SingleInstance::Outcome::handedOver)
                << error;
            EXPECT_EQ(received.waitFor(1), std::vector<std::string>{"calmora://again"});
            struct stat status {};
            ASSERT_EQ(::lstat(lockPath.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, ::geteuid());
        }
        ::close(heldLock);
    }
}

// A later start's request is read like a helper-link frame: nested too deep it is refused even though it
// names an address; begun and never finished it is dropped once its time is up. A frame far larger
// than any address is not read at all.
TEST(SingleInstanceTest, RequestsAreBoundedInSizeNestingAndTime)
{
    TempDir dir;
    const auto path = dir.path() / "instance.sock";
    ReceivedRequests received;
    SingleInstance first(path, std::chrono::milliseconds(300));
    std::string error;
    ASSERT_EQ(first.claim({}, received.handler(), error), SingleInstance::Outcome::primary) << error;

    auto deep = platform::UnixSocket::connectTo(path.string(), error);
    ASSERT_TRUE(deep) << error;
    ASSERT_TRUE(deep->writeFrame(R"({"open": "calmora://deep", "more": )" + std::string(300, '[') +
                                     std::string(300, ']') + "}",
                                 error));
    std::string acknowledgement;
    ASSERT_EQ(deep->readFrame(acknowledgement, error, std::chrono::seconds(20)),
              platform::UnixSocket::ReadResult::frame);
    EXPECT_EQ(acknowledgement, R"({"ok":false})");

    auto large = platform::UnixSocket::connectTo(path.string(), error);
    ASSERT_TRUE(large) << error;
    std::string numbers = "[1";
    for (int index = 0; index < 100000; ++index)
        numbers += ",1";
    // The instance may close before all of it is written.
    large->writeFrame(R"({"open": "calmora://large", "more": )" + numbers + "]}", error);
    EXPECT_EQ(large->readFrame(acknowledgement, error, std::chrono::seconds(20)),
              platform::UnixSocket::ReadResult::closed);

    auto stalled = platform::UnixSocket::connectTo(path.string(), error);
    ASSERT_TRUE(stalled) << error;
    ASSERT_EQ(::write(stalled->fd(), "\0\0", 2), 2); // half a frame's length, then nothing
    std::string payload;
    EXPECT_EQ(stalled->readFrame(payload, error, std::chrono::seconds(20)),
              platform::UnixSocket::ReadResult::closed);

    SingleInstance later(path);
    EXPECT_EQ(later.claim({"calmora://after"}, {}, error), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(received.waitFor(1), std::vector<std::string>{"calmora://after"});
}

// Two real programs: the second start hands its address to the first and ends at once.
TEST(SingleInstanceTest, SecondProgramHandsItsAddressToTheRunningOne)
{
    // A bundle of its own without a helper, so that the launch installs and starts nothing.
    TempDir dir;
    const fs::path program = dir.path() / "Calmora.app/Contents/MacOS/Calmora";
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::path(CALMORA_BUNDLE_DIR) / "Contents/MacOS/Calmora", program);
    const QString executable = QString::fromStdString(program.string());

    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(executable, {});
    ASSERT_TRUE(first.waitForStarted(20000));
    QByteArray output;
    ASSERT_EVENTUALLY((output += first.readAll()).contains("Started as PRODUCTION"));

    QProcess second;
    second.start(executable,
                 {QStringLiteral("calmora://login/wechat/success?userId=YWxpY2U%3D&accessToken=secret")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_EVENTUALLY((output += first.readAll()).contains("wechat login: no WeChat sign-in is waiting"));
    EXPECT_TRUE(output.contains("URLEvent: calmora://login/wechat/success\n"));
    EXPECT_FALSE(output.contains("secret"));

    first.terminate();
    if (!first.waitForFinished(20000)) {
        first.kill();
        first.waitForFinished(20000);
    }
}

// The real program, started with a sign-in link while another account listens at its instance socket,
// keeps the link and runs as the first instance.
TEST(SingleInstanceTest, AProgramStartedWithASignInLinkKeepsItFromAListenerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    TempDir dir;
    const fs::path program = dir.path() / "Calmora.app/Contents/MacOS/Calmora";
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::path(CALMORA_BUNDLE_DIR) / "Contents/MacOS/Calmora", program);
    std::string error;
    const auto socketPath = SingleInstance::defaultSocketPath(error);
    ASSERT_TRUE(socketPath) << error;
    // Where a program of an earlier test may have left its socket.
    fs::remove(*socketPath);
    ForeignListener foreign(*socketPath, 65534, R"({"ok":true})");
    ASSERT_TRUE(foreign.listening());

    QProcess started;
    started.setProcessChannelMode(QProcess::MergedChannels);
    started.start(QString::fromStdString(program.string()),
                  {QStringLiteral("calmora://login/wechat/success?userId=YWxpY2U%3D&accessToken=secret")});
    ASSERT_TRUE(started.waitForStarted(20000));
    QByteArray output;
    ASSERT_EVENTUALLY((output += started.readAll()).contains("URLEvent: calmora://login/wechat/success\n") ||
                      started.state() == QProcess::NotRunning);
    output += started.readAll();
    EXPECT_EQ(started.state(), QProcess::Running) << output.toStdString();
    EXPECT_TRUE(output.contains("Started as PRODUCTION")) << output.toStdString();
    EXPECT_EQ(foreign.received(), "");

    started.terminate();
    if (!started.waitForFinished(20000)) {
        started.kill();
        started.waitForFinished(20000);
    }
}

} // namespace
