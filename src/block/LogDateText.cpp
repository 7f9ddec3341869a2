#include "block/LogDateText.h"

#include <chrono>
#include <ctime>

namespace calmora {

std::string logDateText(platform::TimePoint time)
{
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const auto length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

} // namespace calmora
