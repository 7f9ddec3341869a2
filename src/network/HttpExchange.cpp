#include "network/HttpExchange.h"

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

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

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

HttpReply sendHttpRequest(const HttpRequest& request)
{
    initialiseCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw TransportError(CURLE_FAILED_INIT, "Cannot start a transfer");
    CURL* handle = curl.get();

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

    std::string body;
    long seconds = static_cast<long>(request.timeout.count());
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    // An idle transfer (no byte for the whole interval) counts as timed out, as a request time-out does.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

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
    if (result != CURLE_OK)
        throw TransportError(result, curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return HttpReply{static_cast<int>(status), std::move(body)};
}

} // namespace calmora
