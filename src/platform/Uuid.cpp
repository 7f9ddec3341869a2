/*
 * Makes random UUIDs as upper-case text and checks that text has the 8-4-4-4-12 shape, without
 * looking at the version or variant digits.
 */
#include "platform/Uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cctype>

namespace calmora::platform {

std::string newUuidText()
{
    // A generator per thread: boost's random generator is not safe to share between threads.
    thread_local boost::uuids::random_generator generator;
    std::string text = boost::uuids::to_string(generator());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isUuidText(std::string_view text)
{
    constexpr std::string_view pattern = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != pattern.size())
        return false;
    // The pattern only says where dashes belong (indexes 8, 13, 18 and 23); the equal sizes
    // checked above keep pattern[index] in range.
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool dash = pattern[index] == '-';
        if (dash ? text[index] != '-' : !std::isxdigit(static_cast<unsigned char>(text[index])))
            return false;
    }
    return true;
}

} // namespace calmora::platform
