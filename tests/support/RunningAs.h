#pragma once

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace calmora::test {

// This process with the effective user and group of `user` while the object lives (needs root: the real
// user puts them back). Every thread of the process takes them.
class RunningAs {
public:
    explicit RunningAs(const std::string& user)
    {
        const passwd* entry = ::getpwnam(user.c_str());
        m_running = entry && ::setegid(entry->pw_gid) == 0 && ::seteuid(entry->pw_uid) == 0;
    }
    ~RunningAs()
    {
        [[maybe_unused]] const int user = ::seteuid(0);
        [[maybe_unused]] const int group = ::setegid(0);
    }
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;

    bool running() const { return m_running; }

private:
    bool m_running = false;
};

} // namespace calmora::test
