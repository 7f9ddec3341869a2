#include "app/shell/SingleInstance.h"

#include "helperlink/LinkServiceNames.h"
#include "platform/BoundedJson.h"
#include "platform/LinkRuntimeDirectory.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace calmora {

namespace {

constexpr std::chrono::seconds kAcknowledgementTimeout{10};
// A request names one address; a frame larger than this is no request, and is not read.
constexpr std::uint32_t kMaxRequestFrame = 64 * 1024;
// How long a later start keeps trying the running one: it may hold the lock and not listen yet.
constexpr std::chrono::seconds kHandOverPatience{3};

std::string encodeRequest(const SingleInstance::Request& request)
{
    nlohmann::json frame = nlohmann::json::object();
    if (request.url)
        frame["open"] = *request.url;
    else
        frame["reopen"] = true;
    return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SingleInstance::Request> decodeRequest(const std::string& payload)
{
    const auto frame = platform::parseBoundedJson(payload);
    if (!frame.is_object())
        return std::nullopt;
    if (const auto url = frame.find("open"); url != frame.end() && url->is_string())
        return SingleInstance::Request{url->get<std::string>()};
    if (const auto reopen = frame.find("reopen"); reopen != frame.end() && reopen->is_boolean())
        return SingleInstance::Request{};
    return std::nullopt;
}

// Opens the lock file, which must be ours. Each instance of ours makes it owner-only, so one of another
// user's in its place was never locked by an instance of ours; its owner could hold it to keep every start
// out, or open its way to a hand-over. It is replaced.
int openOwnLockFile(const std::filesystem::path& lockPath, std::string& error)
{
    struct stat status {};
    if (::lstat(lockPath.c_str(), &status) == 0 && status.st_uid != ::geteuid() &&
        ::unlink(lockPath.c_str()) != 0 && errno != ENOENT) {
        error = "cannot replace " + lockPath.string() + ", a file of another user: " + std::strerror(errno);
        return -1;
    }
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        error = "cannot open " + lockPath.string() + ": " + std::strerror(errno);
        return -1;
    }
    if (::fstat(lockFd, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(lockFd);
        error = lockPath.string() + " belongs to another user";
        return -1;
    }
    return lockFd;
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path socketPath, std::chrono::milliseconds frameTimeout)
    : m_socketPath(std::move(socketPath)), m_frameTimeout(frameTimeout)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

std::optional<std::filesystem::path> SingleInstance::defaultSocketPath(std::string& error)
{
    const auto folder = platform::linkRuntimeDirectory(error);
    if (!folder)
        return std::nullopt;
    return *folder / (std::string(kAppServiceName) + ".instance.sock");
}

bool SingleInstance::handOver(const std::filesystem::path& socketPath, const Request& request,
                              std::string& error)
{
    // The request may carry a sign-in: only a listener of our own user gets it.
    auto socket = platform::UnixSocket::connectToOwnUser(socketPath.string(), error);
    if (!socket)
        return false;
    if (!socket->writeFrame(encodeRequest(request), error))
        return false;
    std::string acknowledgement;
    const auto result = socket->readFrame(acknowledgement, error, kAcknowledgementTimeout,
                                          platform::UnixSocket::kFrameTimeout);
    if (result != platform::UnixSocket::ReadResult::frame) {
        if (error.empty())
            error = "the running instance did not acknowledge";
        return false;
    }
    return true;
}

std::filesystem::path SingleInstance::lockPathFor(const std::filesystem::path& socketPath)
{
    auto path = socketPath;
    path.replace_extension(".lock");
    return path;
}

SingleInstance::Outcome SingleInstance::claim(const Request& request, RequestHandler handler,
                                              std::string& error)
{
    const auto lockPath = lockPathFor(m_socketPath);
    const int lockFd = openOwnLockFile(lockPath, error);
    if (lockFd < 0)
        return Outcome::failed;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(lockFd);
        if (lockError != EWOULDBLOCK) {
            error = "cannot lock " + lockPath.string() + ": " + std::strerror(lockError);
            return Outcome::failed;
        }
        // Another instance runs. It may have taken the lock a moment ago and not listen yet.
        const auto deadline = std::chrono::steady_clock::now() + kHandOverPatience;
        std::string handOverError;
        while (!handOver(m_socketPath, request, handOverError)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                error = "the running instance does not answer: " + handOverError;
                return Outcome::unanswered;
            }
            handOverError.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return Outcome::handedOver;
    }
    m_lockFd = lockFd;

    // With the lock ours, a socket at the path is one left behind, or another user's, and is replaced; a
    // program of ours of an older kind that knows no lock may still listen there, and gets the request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            std::string handOverError;
            if (handOver(m_socketPath, request, handOverError)) {
                release();
                return Outcome::handedOver;
            }
        }
        auto listener = std::make_unique<platform::UnixSocketListener>(
            [handler, frameTimeout = m_frameTimeout](platform::UnixSocket& socket) {
                std::string payload;
                std::string readError;
                const auto admit = [](std::uint32_t size) {
                    return size <= kMaxRequestFrame;
                };
                while (socket.readFrame(payload, readError, std::nullopt, frameTimeout, admit) ==
                       platform::UnixSocket::ReadResult::frame) {
                    // Handed on before it is acknowledged: a start that has heard its request was
                    // taken has it queued before any later start's.
                    const auto received = decodeRequest(payload);
                    if (received && handler)
                        handler(*received);
                    std::string writeError;
                    socket.writeFrame(received ? R"({"ok":true})" : R"({"ok":false})", writeError);
                }
            },
            [](const std::string& message) { std::cout << message << std::endl; });
        if (listener->bindTo(m_socketPath.string(), error)) {
            listener->start();
            m_listener = std::move(listener);
            return Outcome::primary;
        }
    }
    release();
    return Outcome::failed;
}

void SingleInstance::release()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

} // namespace calmora
