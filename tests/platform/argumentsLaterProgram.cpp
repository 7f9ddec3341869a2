// A program that shows no arguments (an empty /proc/PID/cmdline) until a line comes on its input, as a
// process in the middle of exec() shows none for a moment; then shows them until its input ends. It says
// "hidden" on its output once they are. The kernel is told where they lie as a process restored from a
// checkpoint tells it, which needs no privilege.
#include <linux/prctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where the kernel keeps this process's parts, as /proc/self/stat and brk() tell.
bool readMap(prctl_mm_map& map)
{
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    // The fields after the command, from the third (the state) on.
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields(2);
    for (std::string field; rest >> field;)
        fields.push_back(field);
    if (fields.size() < 52)
        return false;
    const auto at = [&](std::size_t number) {
        return std::stoull(fields[number - 1]);
    };
    map = {};
    map.start_code = at(26);
    map.end_code = at(27);
    map.start_stack = at(28);
    map.start_data = at(45);
    map.end_data = at(46);
    map.start_brk = at(47);
    map.arg_start = at(48);
    map.arg_end = at(49);
    map.env_start = at(50);
    map.env_end = at(51);
    map.brk = static_cast<std::uint64_t>(::syscall(SYS_brk, 0));
    map.exe_fd = static_cast<std::uint32_t>(-1);
    return true;
}

bool showArgumentsUpTo(prctl_mm_map map, std::uint64_t end)
{
    map.arg_end = end;
    return ::prctl(PR_SET_MM, PR_SET_MM_MAP, reinterpret_cast<unsigned long>(&map), sizeof map, 0) == 0;
}

// Waits for a line, or the end of the input; whether a line came.
bool lineRead()
{
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1) {
        if (byte == '\n')
            return true;
    }
    return false;
}

} // namespace

int main()
{
    prctl_mm_map map{};
    if (!readMap(map) || !showArgumentsUpTo(map, map.arg_start))
        return 2;
    if (::write(STDOUT_FILENO, "hidden\n", 7) != 7 || !lineRead())
        return 3;
    if (!showArgumentsUpTo(map, map.arg_end))
        return 4;
    while (lineRead()) {
    }
    return 0;
}
