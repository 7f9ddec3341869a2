/*
 * Checks that an executable's path yields the app bundle around it only when the full bundle
 * layout is there, and that the running test program finds its own path but no bundle.
 */
#include "platform/BundleLocator.h"

#include <gtest/gtest.h>

namespace calmora::platform {
namespace {

TEST(BundleLocator, FindsTheBundleAroundAnExecutable)
{
    // In the second row one bundle lies inside another, and the inner one is the answer. The last
    // two rows each lack one part: the .app folder, then Contents.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/Calmora.app/Contents/MacOS/Calmora", "/opt/Calmora.app"},
        {"/b/Calmora.app/Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper",
         "/b/Calmora.app/Contents/Library/LaunchServices/CalmoraHelper.app"},
        {"/usr/bin/calmora", nullptr},
        {"/x/Contents/MacOS/Calmora", nullptr},
        {"/x/Calmora.app/MacOS/Calmora", nullptr},
    };
    for (const auto& [executable, bundle] : cases) {
        const auto found = bundlePathForExecutable(executable);
        if (bundle)
            EXPECT_EQ(found, std::filesystem::path(bundle)) << executable;
        else
            EXPECT_FALSE(found) << executable;
    }
}

TEST(BundleLocator, ReadsTheRunningExecutable)
{
    const auto self = currentExecutablePath();
    ASSERT_TRUE(self);
    EXPECT_TRUE(std::filesystem::exists(*self));
    EXPECT_FALSE(currentBundlePath()); // tests do not run from a bundle
}

} // namespace
} // namespace calmora::platform
