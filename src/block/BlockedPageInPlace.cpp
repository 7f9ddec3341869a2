/*
 * Copies the page's text in one pass, swapping the `url(...)` of each picture it can read for the
 * picture's bytes in base64, and sets the language last, on the finished text.
 */
#include "block/BlockedPageInPlace.h"

#include "block/LocalFileServer.h"
#include "platform/Base64.h"

#include <regex>

namespace calmora {

std::optional<std::string> blockedPageInPlace(const std::filesystem::path& page, std::string_view language)
{
    const auto folder = page.parent_path();
    auto html = LocalFileServer::readServedFile(folder, page.filename().string());
    if (!html)
        return std::nullopt;
    // The closing quote must match the opening one, or be absent with it: `url('a.png')` and
    // `url(a.png)` both give `a.png` in group 2.
    static const std::regex reference(R"re(url\(\s*(["']?)([^"'()\s]+)\1\s*\))re", std::regex::icase);
    std::string carried;
    auto rest = html->cbegin();
    // The matches and `rest` point into `html`, so it must stay unchanged until the tail is
    // appended.
    for (std::sregex_iterator found(html->cbegin(), html->cend(), reference), end; found != end; ++found) {
        const auto& match = *found;
        const std::string name = match[2];
        const auto type = LocalFileServer::contentTypeFor(name);
        std::optional<std::string> picture;
        if (type.starts_with("image/") && LocalFileServer::isServableName(name))
            picture = LocalFileServer::readServedFile(folder, name);
        carried.append(rest, match[0].first);
        if (picture)
            carried += "url(\"data:" + type + ";base64," + platform::base64Encode(*picture) + "\")";
        else
            carried.append(match[0].first, match[0].second);
        rest = match[0].second;
    }
    carried.append(rest, html->cend());
    return LocalFileServer::withPageLanguage(std::move(carried), language);
}

} // namespace calmora
