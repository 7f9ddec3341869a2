/*
 * Finds listening TCP sockets by parsing the kernel's text tables, and ties a socket to a process
 * by its inode. Each table row is split into fields, filtered by state, port and address, and
 * reduced to a uid and an inode. The inode can then be looked for among a process's descriptor
 * links. Rows that do not parse are passed over, so a result may be empty without any error being
 * reported.
 */
#include "platform/LoopbackListeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace calmora::platform {

namespace {

// The TCP state the tables give a listening socket.
constexpr std::string_view kListening = "0A";

std::optional<std::uint32_t> hexWord(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be digits: "1F9x" stops early and is refused, as are an empty text and a
    // value above 32 bits.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The tables print an address as the 32-bit words of its network-order bytes, each in host order:
// copying the words back gives the address's bytes.
template <std::size_t Words>
std::optional<std::array<unsigned char, 4 * Words>> addressBytes(std::string_view text)
{
    // Eight hex digits make a word, so an IPv4 address has 8 characters and an IPv6 one 32.
    if (text.size() != 8 * Words)
        return std::nullopt;
    std::array<unsigned char, 4 * Words> bytes{};
    for (std::size_t word = 0; word < Words; ++word) {
        const auto value = hexWord(text.substr(8 * word, 8));
        if (!value)
            return std::nullopt;
        std::memcpy(bytes.data() + 4 * word, &*value, 4);
    }
    return bytes;
}

bool reachesIpv4Loopback(std::string_view address)
{
    const auto bytes = addressBytes<1>(address);
    if (!bytes)
        return false;
    in_addr value{};
    std::memcpy(&value, bytes->data(), 4);
    return value.s_addr == htonl(INADDR_LOOPBACK) || value.s_addr == htonl(INADDR_ANY);
}

bool reachesIpv4LoopbackFromIpv6(std::string_view address)
{
    const auto bytes = addressBytes<4>(address);
    if (!bytes)
        return false;
    in6_addr value{};
    std::memcpy(&value, bytes->data(), 16);
    if (IN6_IS_ADDR_UNSPECIFIED(&value))
        return true;
    in_addr mapped{};
    // A mapped address, ::ffff:a.b.c.d, carries its IPv4 part in the last four of its 16 bytes.
    std::memcpy(&mapped, bytes->data() + 12, 4);
    return IN6_IS_ADDR_V4MAPPED(&value) && mapped.s_addr == htonl(INADDR_LOOPBACK);
}

void addListeners(const std::filesystem::path& table, std::uint16_t port, bool ipv6,
                  std::vector<ListeningSocket>& found)
{
    std::ifstream file(table);
    std::string line;
    std::getline(file, line); // the column titles
    while (std::getline(file, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        // The port follows the colon, in hex: "0100007F:1F90" is port 8080.
        const auto colon = local.rfind(':');
        if (state != kListening || colon == std::string::npos)
            continue;
        const auto localPort = hexWord(std::string_view(local).substr(colon + 1));
        const auto address = std::string_view(local).substr(0, colon);
        if (!localPort || *localPort != port ||
            !(ipv6 ? reachesIpv4LoopbackFromIpv6(address) : reachesIpv4Loopback(address)))
            continue;
        ListeningSocket socket;
        unsigned long long number = 0;
        if (std::from_chars(uid.data(), uid.data() + uid.size(), socket.uid).ec != std::errc{} ||
            std::from_chars(inode.data(), inode.data() + inode.size(), number).ec != std::errc{})
            continue;
        socket.inode = static_cast<ino_t>(number);
        found.push_back(socket);
    }
}

} // namespace

std::vector<ListeningSocket> loopbackListeners(std::uint16_t port, const std::filesystem::path& netFolder)
{
    std::vector<ListeningSocket> found;
    addListeners(netFolder / "tcp", port, false, found);
    addListeners(netFolder / "tcp6", port, true, found);
    return found;
}

bool processHoldsSocket(pid_t pid, ino_t inode)
{
    // A descriptor of a socket is a link whose text is, for instance, "socket:[12345]".
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    // The error-code forms do not throw: a folder that cannot be read, or a process that ends
    // during the walk, gives false.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Kept apart from the walk's own error, so a descriptor closed meanwhile is skipped and
        // the search goes on.
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry->path(), linkError);
        if (!linkError && target.native() == wanted)
            return true;
    }
    return false;
}

} // namespace calmora::platform
