/*
 * Looks up one string in a property list by walking the keys of its top-level dictionary in order;
 * the first match decides the result.
 */
#include "platform/BundleInfo.h"

#include <pugixml.hpp>

namespace calmora::platform {

std::optional<std::string> bundleInfoText(const std::filesystem::path& bundlePath, std::string_view key)
{
    pugi::xml_document document;
    if (!document.load_file((bundlePath / "Contents" / "Info.plist").c_str()))
        return std::nullopt;
    const pugi::xml_node plist = document.child("plist");
    // Without a plist element, a dict at the top of the document is used.
    const pugi::xml_node dictionary = (plist ? plist : document.root()).child("dict");
    for (pugi::xml_node entry = dictionary.child("key"); entry; entry = entry.next_sibling("key")) {
        if (entry.child_value() != key)
            continue;
        const pugi::xml_node value = entry.next_sibling();
        // A key with nothing after it gives a null node, whose name is empty, so it ends here too.
        if (std::string_view(value.name()) != "string")
            return std::nullopt;
        return std::string(value.child_value());
    }
    return std::nullopt;
}

} // namespace calmora::platform
