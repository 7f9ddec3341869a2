#include "records/HelperLog.h"

#include "platform/Clock.h"
#include "platform/LocalCalendar.h"
#include "platform/Utf8Text.h"
#include "records/BtConfig.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace calmora {

namespace {

struct LogState {
    std::mutex mutex;
    std::optional<std::string> logFilePath;
};

LogState& state()
{
    static LogState logState;
    return logState;
}

void printLine(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Appends one whole line in a single write, creating the file when it does not exist yet.
void appendLine(const std::string& path, const std::string& line)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        printLine("Error writing log file: " + reason);
        return;
    }
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const std::string reason = std::strerror(errno);
            printLine("Error writing log file: " + reason);
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

} // namespace

void HelperLog::setup(std::string_view name)
{
    const std::filesystem::path folder = BtConfig::appSupportDirectory() + "/log";
    std::error_code error;
    const bool created = std::filesystem::exists(folder, error) || BtConfig::createFolder(folder, error);
    std::lock_guard lock(state().mutex);
    if (!created)
        printLine("Error creating log folder: " + error.message());
    state().logFilePath = folder.string() + "/" + std::string(name) + ".log";
}

void HelperLog::log(std::string_view text)
{
    // Messages carry names and addresses from outside (synchronised blocklists, requests, process
    // names): a line feed in one must not start a line of its own, nor an escape sequence reach a
    // terminal that shows the log.
    const std::string message = platform::escapeControlCharacters(text);
    // One lock around printing and appending keeps the lines of concurrent callers whole in both places.
    std::lock_guard lock(state().mutex);
    printLine(message);
    if (!state().logFilePath)
        return;
    std::string line = platform::formatLocal(platform::systemClock().now(), "%Y-%m-%d %H:%M:%S");
    line += ": ";
    line += message;
    line += '\n';
    appendLine(*state().logFilePath, line);
}

std::optional<std::string> HelperLog::logFilePath()
{
    std::lock_guard lock(state().mutex);
    return state().logFilePath;
}

void HelperLog::resetForTesting()
{
    std::lock_guard lock(state().mutex);
    state().logFilePath.reset();
}

} // namespace calmora
