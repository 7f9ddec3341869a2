/*
 * Keeps two values for the whole helper process in one State object. Getters and setters go
 * through withState, which runs a small function on the shared State.
 */
#include "helperlink/HelperProcessState.h"

#include "platform/SharedInstance.h"

namespace calmora {

namespace {

struct State {
    std::string bundlePath;
    std::optional<std::string> blockedPageUrl;
};

platform::SharedInstance<State>& sharedState()
{
    static platform::SharedInstance<State> slot;
    return slot;
}

// Reads and changes the process's values under the holder's lock.
template <typename Use>
decltype(auto) withState(Use&& use)
{
    return sharedState().withInstance([] { return std::make_shared<State>(); }, std::forward<Use>(use));
}

} // namespace

std::string helperBundlePath()
{
    // The lambda's result type is deduced as a plain string, so the text is copied inside the
    // lambda and no reference into State gets out.
    return withState([](const State& state) { return state.bundlePath; });
}

void setHelperBundlePath(std::string path)
{
    withState([&](State& state) { state.bundlePath = std::move(path); });
}

std::optional<std::string> blockedPageUrl()
{
    return withState([](const State& state) { return state.blockedPageUrl; });
}

void setBlockedPageUrl(std::optional<std::string> url)
{
    withState([&](State& state) { state.blockedPageUrl = std::move(url); });
}

} // namespace calmora
