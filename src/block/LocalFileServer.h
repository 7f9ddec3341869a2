#pragma once

#include "block/LocalFileServing.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
struct Request;
} // namespace httplib

namespace calmora {

class HeadGatedHttpServer;

// The helper's local HTTP server on 127.0.0.1: "/hello" answers with a small page naming the
// request, "/html/NAME" serves the file NAME from the base folder's "html" folder (the blocked page,
// its picture, the proxy auto-configuration file). NAME is taken as the server decoded it, once; a
// name that is empty falls back to "index.html", then "default.html"; a name that is ".", "..", or
// holds "/", "\" or NUL is refused, and symbolic links are never followed. An HTML page goes out in
// the language of the helper's `language` setting (the one the desktop program's language menu
// sets): its root element's lang attribute says which, and the blocked page shows that text.
//
// Connections are held as HeadGatedHttpServer holds them: GET and HEAD only, whole files as they are
// (a Range and an Accept-Encoding are ignored), no client holds a worker, no more connections than a
// share of the process's descriptors, and no more memory for replies than the server's budget: room for
// a file is held before it is read.
//
// The port asked for may be held by another process (another user's helper, anything local): then
// the server listens on a free port instead, since pointing the desktop at a server we do not hold
// would let that process decide where traffic goes. Whoever builds an address of this server asks
// boundPort().
class LocalFileServer final : public LocalFileServing {
public:
    static constexpr int kPort = 9463;
    // The file in the link's runtime folder that names the port held, while the server runs.
    static constexpr const char* kPortFileName = "com.calmora.CalmoraHelper.port";

    // `port` 0 takes any free port (tests); `folder` defaults to the base folder's "html" folder.
    explicit LocalFileServer(int port = kPort, std::optional<std::filesystem::path> folder = std::nullopt);
    ~LocalFileServer() override;
    LocalFileServer(const LocalFileServer&) = delete;
    LocalFileServer& operator=(const LocalFileServer&) = delete;

    // LocalFileServing
    std::optional<std::string> start() override;
    void stop() override;

    // The port listened on while running, else 0.
    int boundPort() const;
    // The bytes of memory the server's replies take now; 0 while it is stopped.
    std::size_t replyBytesHeld() const;
    // From the next start on, the port held is written to kPortFileName in the link's runtime folder
    // (and the file removed at stop), for programs and people outside the helper.
    void publishPortInRuntimeFolder();
    static std::optional<std::filesystem::path> portFilePath();

    // The body of the "/hello" reply for a request, its description escaped for HTML.
    static std::string helloHandler(const httplib::Request& request);
    // The content type served for a file name, from its extension.
    static std::string contentTypeFor(const std::string& name);
    // Whether a decoded file name may be served (see above).
    static bool isServableName(const std::string& name);
    // The whole regular file `name` directly inside `folder`, never through a symbolic link, as long as
    // it was when opened. `mayRead`, when given, is asked with that length before a byte is read; when
    // it says no, nothing is read.
    static std::optional<std::string> readServedFile(const std::filesystem::path& folder,
                                                     const std::string& name,
                                                     const std::function<bool(std::size_t)>& mayRead = {});
    // The page language for the helper's `language` setting: "zh-Hans" for exactly "zh-Hans", else "en".
    static std::string pageLanguageFor(std::string_view helperLanguage);
    // `page` with the lang attribute of its first <html> tag set to `language` (added when missing);
    // unchanged when it has no such tag.
    static std::string withPageLanguage(std::string page, std::string_view language);

private:
    const int m_port;
    const std::optional<std::filesystem::path> m_folder;
    mutable std::mutex m_mutex;
    std::unique_ptr<HeadGatedHttpServer> m_server;
    std::thread m_thread;
    int m_boundPort = 0;
    bool m_publishPort = false;
};

} // namespace calmora
