#include "platform/ProcessList.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace calmora::platform {

namespace {

std::string procPath(pid_t pid, const char* entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

std::vector<pid_t> listProcessIds()
{
    std::vector<pid_t> ids;
    struct CloseDirectory {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    std::unique_ptr<DIR, CloseDirectory> proc(::opendir("/proc"));
    if (!proc)
        return ids;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view name(entry->d_name);
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error == std::errc{} && end == name.data() + name.size() && pid > 0)
            ids.push_back(pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::string> executablePath(pid_t pid)
{
    char buffer[4096];
    const ssize_t length = ::readlink(procPath(pid, "exe").c_str(), buffer, sizeof(buffer));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer))
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string> commandName(pid_t pid)
{
    auto name = readSmallFile(procPath(pid, "comm"));
    if (name && !name->empty() && name->back() == '\n')
        name->pop_back();
    return name;
}

std::optional<std::vector<std::string>> commandLine(pid_t pid)
{
    const auto text = readSmallFile(procPath(pid, "cmdline"));
    if (!text)
        return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\0', start);
        if (end == std::string::npos)
            end = text->size();
        arguments.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::optional<pid_t> parentProcessId(pid_t pid)
{
    const auto stat = readSmallFile(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses, so read after the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat->substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(rest >> state >> parent))
        return std::nullopt;
    return static_cast<pid_t>(parent);
}

} // namespace calmora::platform
