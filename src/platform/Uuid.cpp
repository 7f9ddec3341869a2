#include "platform/Uuid.h"

#include "platform/Utf8Text.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cctype>

namespace calmora::platform {

std::string newUuidText()
{
    // A generator per thread: boost's random generator is not safe to share between threads.
    thread_local boost::uuids::random_generator generator;
    return asciiUpper(boost::uuids::to_string(generator()));
}

} // namespace calmora::platform
