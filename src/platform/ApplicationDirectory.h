#pragma once

#include <optional>
#include <vector>

#include "platform/InstalledApplication.h"

namespace calmora::platform {

// Where the installed applications are listed. The Linux layer reads desktop entries
// (DesktopEntryDirectory); tests may hand over a FakeApplicationDirectory.
class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory() = default;

    // The applications in listing order; nothing when no application folder could be listed at all.
    virtual std::optional<std::vector<InstalledApplication>> listApplications() const = 0;
};

} // namespace calmora::platform
