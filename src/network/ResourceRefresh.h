#pragma once

#include "network/ServerRequest.h"

#include <cstdint>
#include <string>

namespace calmora {

// Keeps the versioned resource files of the base folder ("websites.json", "blocklists.json") current:
// a copy is only ever replaced by one with a higher top-level "version", from the application bundle
// at launch and then from the web API. Replacements are atomic, so readers in either program never
// meet a partly written file, and a failed copy leaves the older file in place.
class ResourceRefresh {
public:
    ResourceRefresh() = delete;

    // The file's integral "version"; 0 when the file is missing, unreadable, not a JSON object or
    // without one (a file that exists but cannot be read or parsed is logged). A `stored` file (a copy
    // in the base folder) is read as every kept file is; a shipped one belongs to whoever installed it.
    static std::int64_t resourceVersion(const std::string& path, bool stored = true);

    // Replaces `destination` with `source` when the source's version is strictly higher. Reports
    // nothing.
    static void installBundledResource(const std::string& source, const std::string& destination);

    // Downloads the named file into the base folder when the version table offers a strictly higher
    // version than the local copy's. A failed download throws (Auth0Error or TransportError); a failed
    // write is logged.
    static void updateResource(const std::string& name, const ServerRequest::Dictionary& versions,
                               ServerRequest& client);

    // The web step: the version table, then "websites.json", then "blocklists.json"; the first failure
    // is logged and ends the step.
    static void refreshFromServer(ServerRequest& client);

    // Runs refreshFromServer with the shared client on a background thread and returns at once.
    static void updateResourcesFromServer();
};

} // namespace calmora
