#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace calmora::platform {

// A listening TCP socket as the kernel lists it: the user that made it and its inode, by which the
// process holding it is found among the descriptors in /proc.
struct ListeningSocket {
    uid_t uid = 0;
    ino_t inode = 0;
    bool operator==(const ListeningSocket&) const = default;
};

// Every listening socket of `port` that a connection to 127.0.0.1:`port` could reach: IPv4 ones on
// 127.0.0.1 or any address, IPv6 ones on any address or on 127.0.0.1 mapped. Read from the tables
// `netFolder`/tcp and `netFolder`/tcp6.
std::vector<ListeningSocket> loopbackListeners(std::uint16_t port,
                                               const std::filesystem::path& netFolder = "/proc/net");

// Whether the process `pid` holds the socket `inode` among its open descriptors (only the owner of a
// process, or root, can tell).
bool processHoldsSocket(pid_t pid, ino_t inode);

} // namespace calmora::platform
