#include "platform/ProcessSource.h"

#include "platform/ProcessList.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace calmora::platform {

namespace {

class ProcessFileDescriptor final : public ProcessHandle {
public:
    explicit ProcessFileDescriptor(int fd) : m_fd(fd) {}
    ~ProcessFileDescriptor() override { ::close(m_fd); }
    ProcessFileDescriptor(const ProcessFileDescriptor&) = delete;
    ProcessFileDescriptor& operator=(const ProcessFileDescriptor&) = delete;

    bool hasEnded() const override
    {
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) != 0;
    }

private:
    int m_fd;
};

} // namespace

std::vector<pid_t> ProcProcessSource::processIds() const
{
    return listProcessIds();
}

std::optional<std::string> ProcProcessSource::executablePath(pid_t pid) const
{
    return platform::executablePath(pid);
}

std::optional<std::string> ProcProcessSource::flatpakApplicationId(pid_t pid) const
{
    return platform::flatpakApplicationId(pid);
}

std::optional<ProcessStamp> ProcProcessSource::processStamp(pid_t pid) const
{
    return platform::processStamp(pid);
}

std::unique_ptr<ProcessHandle> ProcProcessSource::follow(pid_t pid) const
{
    // Opened close-on-exec (a pidfd always is): the programs the helper starts inherit none.
    // Through syscall(): this C library's own wrapper is declared without C linkage.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0)
        return nullptr;
    return std::make_unique<ProcessFileDescriptor>(static_cast<int>(fd));
}

} // namespace calmora::platform
