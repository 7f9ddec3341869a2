#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace calmora::test {

// The bytes read so far through every read call (files, pipes, sockets), by this process or by the
// calling thread alone.
enum class ReadBy { thisProcess, thisThread };
inline std::uint64_t bytesRead(ReadBy whose = ReadBy::thisProcess)
{
    std::ifstream io(whose == ReadBy::thisProcess ? "/proc/self/io" : "/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

} // namespace calmora::test
