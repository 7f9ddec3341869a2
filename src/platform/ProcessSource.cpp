#include "platform/ProcessSource.h"

#include "platform/ProcessList.h"

namespace calmora::platform {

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

} // namespace calmora::platform
