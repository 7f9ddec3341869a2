/*
 * Fills in the helper's default services, leaving members that are already set untouched.
 */
#include "helperlink/HelperServices.h"

#include "helperlink/ApplicationLoop.h"
#include "network/DataSynchronizer.h"
#include "platform/BundleLocator.h"

#include <cstdlib>

namespace calmora {

HelperServices& HelperServices::withDefaults(std::shared_ptr<ApplicationLoop> loop)
{
    if (!terminate) {
        // The lambda holds a shared pointer, so the loop lives as long as terminate does.
        if (loop)
            terminate = [loop](int status) {
                loop->terminate(status);
            };
        else
            terminate = [](int status) {
                std::exit(status);
            };
    }
    if (!requestSync)
        requestSync = [] {
            DataSynchronizer::shared()->needsSync = true;
        };
    // Stays empty when the running bundle can't be located.
    if (bundlePath.empty())
        bundlePath = platform::currentBundlePath().value_or(std::filesystem::path{});
    return *this;
}

} // namespace calmora
