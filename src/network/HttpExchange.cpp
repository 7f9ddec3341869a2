#include "network/HttpExchange.h"

#include "network/UrlText.h"
#include "platform/Utf8Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace calmora {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    return platform::equalsIgnoringAsciiCase(a, b);
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr long kMaxRedirects = 5;

// What one transfer received.
struct Received {
    CURL* handle = nullptr;
    std::string body;
    bool tooLarge = false;
    // Whether the header block of the latest response was complete (ended by its empty line).
    bool headerBlockEnded = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    auto& received = *static_cast<Received*>(target);
    const std::size_t length = size * count;
    if (received.body.size() + length > kMaxReplyBodySize) {
        received.tooLarge = true;
        return 0; // ends the transfer
    }
    // A body of many MiB grown piece by piece would take up to twice its size, and as much again
    // while each larger buffer takes over: room for the length the reply announced is made at once.
    if (received.body.empty()) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(received.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0)
            received.body.reserve(std::min(static_cast<std::size_t>(announced), kMaxReplyBodySize));
    }
    received.body.append(data, length);
    return length;
}

size_t noteHeaderLine(char* data, size_t size, size_t count, void* target)
{
    auto& received = *static_cast<Received*>(target);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/"))
        received.headerBlockEnded = false; // a further response (after a redirect or an interim one)
    else if (line == "\r\n" || line == "\n")
        received.headerBlockEnded = true;
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The handle of the innermost ReusedConnections of this thread, if one is alive.
thread_local CURL* t_reusedHandle = nullptr;

} // namespace

ReusedConnections::ReusedConnections()
{
    if (t_reusedHandle)
        return; // an outer scope already keeps this thread's connections
    initialiseCurlOnce();
    m_handle = curl_easy_init();
    t_reusedHandle = m_handle;
}

ReusedConnections::~ReusedConnections()
{
    if (!m_handle)
        return;
    t_reusedHandle = nullptr;
    curl_easy_cleanup(m_handle); // closes the connections it kept
}

namespace {

// Inside a ReusedConnections scope, the scope's handle reset for this request: its connection cache
// outlives the request. Otherwise a handle of the request's own.
CURL* handleFor(std::unique_ptr<CURL, CurlDeleter>& own)
{
    if (t_reusedHandle) {
        curl_easy_reset(t_reusedHandle);
        return t_reusedHandle;
    }
    initialiseCurlOnce();
    own.reset(curl_easy_init());
    if (!own)
        throw TransportError(CURLE_FAILED_INIT, "Cannot start a transfer");
    return own.get();
}

} // namespace

void HttpRequest::setHeader(std::string name, std::string value)
{
    for (auto& [existing, existingValue] : headers) {
        if (sameName(existing, name)) {
            existingValue = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpRequest::header(const std::string& name) const
{
    for (const auto& [existing, value] : headers)
        if (sameName(existing, name))
            return value;
    return std::nullopt;
}

namespace {

struct Transfer {
    HttpReply reply;
    // Where the reply sends the client, when it is a redirect that was not followed.
    std::string redirectUrl;
};

Transfer transferOnce(const HttpRequest& request, bool followRedirects)
{
    std::unique_ptr<CURL, CurlDeleter> own;
    CURL* handle = handleFor(own);

    curl_slist* rawHeaders = nullptr;
    auto addHeader = [&rawHeaders](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(rawHeaders, line.c_str()))
            rawHeaders = grown;
    };
    for (const auto& [name, value] : request.headers)
        addHeader(name + ": " + value);
    // An empty value makes the library leave out a header it would otherwise add.
    addHeader("Expect:");
    if (!request.header("Content-Type"))
        addHeader("Content-Type:");
    std::unique_ptr<curl_slist, HeaderListDeleter> headerList(rawHeaders);

    Received received;
    received.handle = handle;
    long seconds = static_cast<long>(request.timeout.count());
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    // An idle transfer (no byte for the whole interval) counts as timed out, as a request time-out does.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBodySize));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, noteHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &received);

    const std::string noBody;
    if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        const std::string& payload = request.body ? *request.body : noBody;
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.data());
    } else if (request.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.body) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
        }
    }

    CURLcode result = curl_easy_perform(handle);
    if (received.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw TransportError(CURLE_FILESIZE_EXCEEDED, "The reply is larger than " +
                                                          std::to_string(kMaxReplyBodySize / (1024 * 1024)) +
                                                          " MiB");
    if (result != CURLE_OK)
        throw TransportError(result, curl_easy_strerror(result));
    // A connection that closes inside the header block leaves no reply to speak of, whatever the
    // status line said.
    if (!received.headerBlockEnded)
        throw TransportError(CURLE_PARTIAL_FILE, "The reply ended inside its header block");
    Transfer transfer;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.reply = HttpReply{static_cast<int>(status), std::move(received.body)};
    if (!followRedirects) {
        char* location = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            transfer.redirectUrl = location;
    }
    return transfer;
}

} // namespace

HttpReply sendHttpRequest(const HttpRequest& request)
{
    if (!request.keepRedirectsInOrigin)
        return transferOnce(request, true).reply;
    // Redirects are followed here, one at a time, so that one to another origin can be refused: its
    // 3xx reply is the answer, and the password or secret goes nowhere else.
    const auto origin = urlOrigin(request.url);
    HttpRequest current = request;
    for (long hops = 0;; ++hops) {
        Transfer transfer = transferOnce(current, false);
        const int status = transfer.reply.statusCode;
        if (transfer.redirectUrl.empty() || hops == kMaxRedirects || !origin ||
            urlOrigin(transfer.redirectUrl) != origin)
            return std::move(transfer.reply);
        current.url = transfer.redirectUrl;
        // As the transfer library does on its own: 307 and 308 repeat the request, the others turn a
        // POST into a GET without a body.
        if (status != 307 && status != 308 && current.method == "POST") {
            current.method = "GET";
            current.body.reset();
        }
    }
}

} // namespace calmora
