#include "records/HelperLog.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/LocalCalendar.h"
#include "platform/SharedInstance.h"
#include "platform/Utf8Text.h"
#include "records/BtConfig.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace calmora {

namespace {

// The chosen log file, replaced whole by setup(), so a reader keeps a path it can use.
platform::SharedInstance<const std::string>& chosenFile()
{
    static platform::SharedInstance<const std::string> slot;
    return slot;
}

// One lock around printing and appending keeps the lines of concurrent callers whole in both places.
std::mutex& outputOrder()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<bool>& printsOnStandardError()
{
    static std::atomic<bool> flag{false};
    return flag;
}

void printLine(std::string_view text)
{
    std::FILE* const stream = printsOnStandardError() ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Appends one whole line in a single write, creating the file (owner-only) when it does not exist yet.
// A link put in its place is not followed, and a file of another user is not written to.
void appendLine(const std::string& path, const std::string& line)
{
    std::error_code error;
    const int fd = platform::openOwnFileForAppending(path, error);
    if (fd < 0) {
        printLine("Error writing log file: " + error.message());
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
    if (!created) {
        std::lock_guard lock(outputOrder());
        printLine("Error creating log folder: " + error.message());
    }
    chosenFile().set(std::make_shared<const std::string>(folder.string() + "/" + std::string(name) + ".log"));
}

void HelperLog::log(std::string_view text)
{
    // Messages carry names and addresses from outside (synchronised blocklists, requests, process
    // names): a line feed in one must not start a line of its own, nor an escape sequence reach a
    // terminal that shows the log.
    const std::string message = platform::escapeControlCharacters(text);
    const auto file = chosenFile().get();
    std::lock_guard lock(outputOrder());
    printLine(message);
    if (!file)
        return;
    std::string line = platform::formatLocal(platform::systemClock().now(), "%Y-%m-%d %H:%M:%S");
    line += ": ";
    line += message;
    line += '\n';
    appendLine(*file, line);
}

void HelperLog::printOnStandardError()
{
    printsOnStandardError() = true;
}

std::optional<std::string> HelperLog::logFilePath()
{
    if (const auto file = chosenFile().get())
        return *file;
    return std::nullopt;
}

void HelperLog::resetForTesting()
{
    chosenFile().set(nullptr);
}

} // namespace calmora
