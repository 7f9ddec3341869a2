#pragma once

#include <exception>
#include <functional>
#include <string>

namespace calmora::platform {

// Runs `work` at the entry of a thread, or of one task or connection served on it: whatever it throws
// is told to `report` as "<what> failed: <reason>" and ends only that piece of work. Gives what `work`
// returns, or a value-initialised one when it threw.
template <typename Work>
auto runCatching(Work&& work, const std::function<void(const std::string&)>& report, const std::string& what)
    -> decltype(work())
{
    const auto failed = [&](const std::string& reason) {
        if (report)
            report(what + " failed: " + reason);
    };
    try {
        return work();
    } catch (const std::exception& error) {
        failed(error.what());
    } catch (...) {
        failed("unknown exception");
    }
    return decltype(work())();
}

} // namespace calmora::platform
