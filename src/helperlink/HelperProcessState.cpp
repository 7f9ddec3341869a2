#include "helperlink/HelperProcessState.h"

#include <mutex>

namespace calmora {

namespace {

struct State {
    std::mutex mutex;
    std::string bundlePath;
    std::optional<std::string> blockedPageUrl;
};

State& state()
{
    static State instance;
    return instance;
}

} // namespace

std::string helperBundlePath()
{
    std::lock_guard lock(state().mutex);
    return state().bundlePath;
}

void setHelperBundlePath(std::string path)
{
    std::lock_guard lock(state().mutex);
    state().bundlePath = std::move(path);
}

std::optional<std::string> blockedPageUrl()
{
    std::lock_guard lock(state().mutex);
    return state().blockedPageUrl;
}

void setBlockedPageUrl(std::optional<std::string> url)
{
    std::lock_guard lock(state().mutex);
    state().blockedPageUrl = std::move(url);
}

} // namespace calmora
