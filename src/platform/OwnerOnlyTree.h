#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace calmora::platform {

// Takes group and others' access away from `folder` and everything below it: folders become 0700,
// other entries keep only their owner's bits. The folder's parent is made owner-only before anything
// in it is looked at, so no other account can swap an entry while the walk runs. Links are neither
// followed nor changed (the folder itself may be one); entries of another user are left as they are
// and not entered. Returns a line for each thing it could not put right; empty when all is well.
std::vector<std::string> makeTreeOwnerOnly(const std::filesystem::path& folder);

} // namespace calmora::platform
