#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/ApplicationDirectory.h"

namespace calmora::platform {

// A fixed list of applications for tests; std::nullopt stands for a folder that cannot be listed.
class FakeApplicationDirectory final : public ApplicationDirectory {
public:
    explicit FakeApplicationDirectory(std::optional<std::vector<InstalledApplication>> applications)
        : m_applications(std::move(applications))
    {
    }

    std::optional<std::vector<InstalledApplication>> listApplications() const override
    {
        return m_applications;
    }

private:
    std::optional<std::vector<InstalledApplication>> m_applications;
};

} // namespace calmora::platform
