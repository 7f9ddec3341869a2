#include "app/shell/SingleInstance.h"

#include "helperlink/LinkServiceNames.h"
#include "platform/BoundedJson.h"
#include "platform/LinkRuntimeDirectory.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <iostream>

namespace calmora {

namespace {

constexpr std::chrono::seconds kAcknowledgementTimeout{10};
// A request names one address; a frame larger than this is no request, and is not read.
constexpr std::uint32_t kMaxRequestFrame = 64 * 1024;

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
    auto socket = platform::UnixSocket::connectTo(socketPath.string(), error);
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

SingleInstance::Outcome SingleInstance::claim(const Request& request, RequestHandler handler,
                                              std::string& error)
{
    // Two starts at the same moment: the one that loses the bind hands over to the winner.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string handOverError;
        if (handOver(m_socketPath, request, handOverError))
            return Outcome::handedOver;

        auto listener = std::make_unique<platform::UnixSocketListener>(
            [handler, frameTimeout = m_frameTimeout](platform::UnixSocket& socket) {
                std::string payload;
                std::string readError;
                const auto admit = [](std::uint32_t size) {
                    return size <= kMaxRequestFrame;
                };
                while (socket.readFrame(payload, readError, std::nullopt, frameTimeout, admit) ==
                       platform::UnixSocket::ReadResult::frame) {
                    const auto received = decodeRequest(payload);
                    std::string writeError;
                    socket.writeFrame(received ? R"({"ok":true})" : R"({"ok":false})", writeError);
                    if (received && handler)
                        handler(*received);
                }
            },
            [](const std::string& message) { std::cout << message << std::endl; });
        if (listener->bindTo(m_socketPath.string(), error)) {
            listener->start();
            m_listener = std::move(listener);
            return Outcome::primary;
        }
    }
    return Outcome::failed;
}

void SingleInstance::release()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
}

} // namespace calmora
