#pragma once

// Every descriptor this process may open in use, as when a flood of connections has taken them.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace calmora::test {

// While this lives, every descriptor this process may open is in use: opening a file, a socket or a
// database fails with EMFILE.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0))
            m_taken.push_back(fd);
    }
    ~DescriptorsUsedUp()
    {
        for (const int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
};

} // namespace calmora::test
