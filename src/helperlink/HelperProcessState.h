#pragma once

#include <optional>
#include <string>

namespace calmora {

// Process-wide values of the helper program, safe to read and write from any thread.

// The helper's own bundle path; empty until the helper's entry (or initializeWithBundlePath:) sets it.
std::string helperBundlePath();
void setHelperBundlePath(std::string path);

// The address blocked websites are sent to when it overrides the website blocker's redirect method;
// absent when the helper starts.
std::optional<std::string> blockedPageUrl();
void setBlockedPageUrl(std::optional<std::string> url);

} // namespace calmora
