#pragma once

#include <string>
#include <vector>

#include "values/WebsiteCategory.h"

namespace calmora {

// The website catalogue "websites.json": website categories and single websites with the host names
// each stands for. Read afresh on every use, so a replaced file counts from the next use on.
class Websites {
public:
    // Loads `path`; an empty path stands for the base folder's "websites.json". A failed load leaves
    // what was read before the fault (nothing for an unreadable file).
    explicit Websites(const std::string& path = {});

    // Appends the file's entries, every one with `block` false. Prints "Error reading website.json: "
    // and the reason and returns false for an unreadable file, bytes that are not JSON, or an entry
    // without a text "name" or a list of texts "urls" (entries before it are kept, the rest is not
    // read). A top level that is not an object, or lists of another shape, add nothing silently.
    bool load(const std::string& path);

    // The base folder's "websites.json".
    static std::string defaultPath();

    std::vector<WebsiteCategoryPtr> categories;
    std::vector<WebsiteCategoryPtr> websites;
};

} // namespace calmora
