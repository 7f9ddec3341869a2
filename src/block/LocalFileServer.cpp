#include "block/LocalFileServer.h"

#include "block/HeadGatedHttpServer.h"

#include "platform/Files.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/Utf8Text.h"
#include "records/BtConfig.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calmora {

namespace {

std::string escapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A file descriptor closed on scope exit.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The page's root start tag and its lang attribute are found by a plain scan: a page is the
// person's own file, of any size, and a pattern matcher recurses once per character of the tag.
struct Span {
    std::size_t begin;
    std::size_t end;
};

constexpr std::string_view kRootTagOpening = "<html";

// The white space between a tag's attributes, the same in every locale.
bool isTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t skipTagSpace(std::string_view text, std::size_t from)
{
    while (from < text.size() && isTagSpace(text[from]))
        ++from;
    return from;
}

// The first "<html" of `page`, in any case, that white space, "/" or ">" follows, through its first
// ">"; nothing when there is none or it never closes.
std::optional<Span> rootStartTag(std::string_view page)
{
    const std::size_t nameEnd = kRootTagOpening.size();
    for (auto at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        const auto rest = page.substr(at);
        if (rest.size() <= nameEnd || !platform::startsWithIgnoringAsciiCase(rest, kRootTagOpening))
            continue;
        const char next = rest[nameEnd];
        if (!isTagSpace(next) && next != '/' && next != '>')
            continue;
        const auto close = page.find('>', at + nameEnd);
        if (close == std::string_view::npos)
            return std::nullopt;
        return Span{at, close + 1};
    }
    return std::nullopt;
}

// The first lang attribute with a value in `tag`, from the white space before its name through its
// value: quoted, when its closing quote is in the tag, else up to white space or the tag's end.
std::optional<Span> langAttribute(std::string_view tag)
{
    constexpr std::string_view name = "lang";
    for (std::size_t at = 0; at < tag.size(); ++at) {
        if (!isTagSpace(tag[at]) || !platform::startsWithIgnoringAsciiCase(tag.substr(at + 1), name))
            continue;
        auto value = skipTagSpace(tag, at + 1 + name.size());
        if (value == tag.size() || tag[value] != '=')
            continue;
        value = skipTagSpace(tag, value + 1);
        if (value < tag.size() && (tag[value] == '"' || tag[value] == '\'')) {
            const auto close = tag.find(tag[value], value + 1);
            if (close != std::string_view::npos)
                return Span{at, close + 1};
        }
        auto end = value;
        while (end < tag.size() && !isTagSpace(tag[end]) && tag[end] != '>')
            ++end;
        return Span{at, end};
    }
    return std::nullopt;
}

void writePortFile(int port)
{
    std::string reason = "no runtime folder";
    std::error_code error;
    const auto path = LocalFileServer::portFilePath();
    if (!path || !platform::writeFileAtomically(*path, std::to_string(port) + "\n", error))
        HelperLog::log("Failed to note the local server's port: " + (path ? error.message() : reason));
}

} // namespace

LocalFileServer::LocalFileServer(int port, std::optional<std::filesystem::path> folder)
    : m_port(port), m_folder(std::move(folder))
{
}

LocalFileServer::~LocalFileServer()
{
    stop();
}

std::string LocalFileServer::helloHandler(const httplib::Request& request)
{
    auto description = request.method + " " + request.path;
    if (!request.params.empty()) {
        std::string query;
        for (const auto& [key, value] : request.params)
            query += (query.empty() ? "?" : "&") + key + "=" + value;
        description += query;
    }
    return "<html><meta charset=\"UTF-8\"><body>You asked for " + escapeHtml(description) + "</body></html>";
}

std::string LocalFileServer::contentTypeFor(const std::string& name)
{
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".pac", "application/x-ns-proxy-autoconfig"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
    };
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = platform::asciiLower(std::string_view(name).substr(dot));
        for (const auto& [suffix, type] : types) {
            if (extension == suffix)
                return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::optional<std::string> LocalFileServer::readServedFile(const std::filesystem::path& folder,
                                                           const std::string& name,
                                                           const std::function<bool(std::size_t)>& mayRead)
{
    const FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return std::nullopt;
    const FileHandle file(
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (mayRead && !mayRead(size))
        return std::nullopt;
    // Read in place into one buffer of the file's size: no copy on the way, and no more than `mayRead`
    // allowed.
    std::string contents(size, '\0');
    std::size_t read = 0;
    while (read < size) {
        const auto count = ::read(file.get(), contents.data() + read, size - read);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        read += static_cast<std::size_t>(count);
    }
    contents.resize(read);
    return contents;
}

bool LocalFileServer::isServableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string LocalFileServer::pageLanguageFor(std::string_view helperLanguage)
{
    return helperLanguage == "zh-Hans" ? "zh-Hans" : "en";
}

std::string LocalFileServer::withPageLanguage(std::string page, std::string_view language)
{
    const auto tag = rootStartTag(page);
    if (!tag)
        return page;
    const std::string attribute = " lang=\"" + std::string(language) + "\"";
    const std::string_view tagText = std::string_view(page).substr(tag->begin, tag->end - tag->begin);
    if (const auto current = langAttribute(tagText))
        return page.replace(tag->begin + current->begin, current->end - current->begin, attribute);
    return page.replace(tag->begin, kRootTagOpening.size(), std::string(kRootTagOpening) + attribute);
}

std::optional<std::string> LocalFileServer::start()
{
    std::lock_guard lock(m_mutex);
    if (m_server)
        return std::nullopt;
    auto server = std::make_unique<HeadGatedHttpServer>();
    // The library's default also shares the port with any later server of the same user; a second
    // helper must fail to start instead of taking half of the requests.
    auto listening = std::make_shared<int>(-1);
    server->set_socket_options([listening](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = socket;
    });
    // Clients that send their requests slowly, however many, must not keep the blocked page and the
    // proxy configuration from everyone else: the server's workers only see requests that are in.
    const auto folder = m_folder.value_or(std::filesystem::path(BtConfig::appSupportDirectory()) / "html");

    server->Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(helloHandler(request), "text/html; charset=utf-8");
    });
    // The server hands over the path decoded once; it is not decoded again here.
    server->Get(R"(/html/(.*))", [folder](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        // Room for the file in the server's replies is held before a byte of it is read.
        const std::function<bool(std::size_t)> mayRead = HeadGatedHttpServer::roomForBody;
        std::optional<std::string> contents;
        std::string served = name;
        if (name.empty()) {
            for (const char* fallback : {"index.html", "default.html"}) {
                if ((contents = readServedFile(folder, fallback, mayRead))) {
                    served = fallback;
                    break;
                }
            }
        } else if (isServableName(name)) {
            contents = readServedFile(folder, name, mayRead);
        }
        if (!contents) {
            response.status = 404;
            return;
        }
        const std::string type = contentTypeFor(served);
        if (type.starts_with("text/html"))
            contents =
                withPageLanguage(std::move(*contents), pageLanguageFor(Configuration::shared().language));
        // Handed over, not copied: the library's set_content would copy the whole file once more.
        response.body = std::move(*contents);
        response.set_header("Content-Type", type);
    });

    int bound = 0;
    if (m_port != 0 && server->bind_to_port("127.0.0.1", m_port)) {
        bound = m_port;
    } else {
        const std::string reason = std::strerror(errno);
        bound = server->bind_to_any_port("127.0.0.1");
        if (bound <= 0)
            return "cannot listen on 127.0.0.1:" + std::to_string(m_port) + ": " + std::strerror(errno);
        if (m_port != 0)
            HelperLog::log("Port " + std::to_string(m_port) + " is not ours (" + reason +
                           "); the local server listens on " + std::to_string(bound));
    }

    // The library listens with room for 5 connections not yet taken: in a burst of them (the many
    // connections that send nothing, opened anew as they are cut) the kernel drops a client's first
    // attempt and it tries again only a second later. Listening once more only widens the room.
    ::listen(*listening, SOMAXCONN);

    m_boundPort = bound;
    if (m_publishPort)
        writePortFile(bound);
    m_server = std::move(server);
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // A stop that came before the loop began would not reach it, so the loop must be running first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::nullopt;
}

void LocalFileServer::stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_server)
        return;
    m_server->stop();
    m_thread.join();
    m_server->stopGate();
    m_server.reset();
    m_boundPort = 0;
    if (m_publishPort) {
        std::error_code error;
        if (const auto path = portFilePath())
            std::filesystem::remove(*path, error);
    }
}

int LocalFileServer::boundPort() const
{
    std::lock_guard lock(m_mutex);
    return m_boundPort;
}

std::size_t LocalFileServer::replyBytesHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_server ? m_server->replyBytesHeld() : 0;
}

void LocalFileServer::publishPortInRuntimeFolder()
{
    std::lock_guard lock(m_mutex);
    m_publishPort = true;
}

std::optional<std::filesystem::path> LocalFileServer::portFilePath()
{
    std::string error;
    const auto folder = platform::linkRuntimeDirectory(error);
    if (!folder)
        return std::nullopt;
    return *folder / kPortFileName;
}

} // namespace calmora
