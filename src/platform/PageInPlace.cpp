#include "platform/PageInPlace.h"

#include "platform/DevToolsRequests.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace calmora::platform::devtools {

namespace {

// Named so that no page of a site carries it by chance.
constexpr std::string_view kMarkName = "calmora-page-in-place";

// Where `tag` ("<head", "</body>") begins in the page, whatever its case; npos when it does not.
std::size_t tagAt(const std::string& page, std::string_view tag, bool last)
{
    std::string lower(page.size(), '\0');
    std::transform(page.begin(), page.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return last ? lower.rfind(tag) : lower.find(tag);
}

} // namespace

std::string pageMarkedInPlace(std::string page)
{
    static constexpr std::string_view kReloadWhenBroughtBack =
        "<script>addEventListener(\"pageshow\", (event) => { if (event.persisted) location.reload(); "
        "});</script>";
    const auto bodyEnd = tagAt(page, "</body>", true);
    page.insert(bodyEnd == std::string::npos ? page.size() : bodyEnd, kReloadWhenBroughtBack);
    // First in the head (else in the root element; before a doctype it would change how the page is laid
    // out), so that the mark is there as soon as anything of the page is: a look that comes while the rest
    // of the page (its pictures inside it) is still being read finds it all the same.
    std::size_t at = 0;
    for (const auto tag : {"<head", "<html"}) {
        if (const auto start = tagAt(page, tag, false); start != std::string::npos) {
            at = std::min(page.find('>', start) + 1, page.size());
            break;
        }
    }
    page.insert(at, "<meta name=\"" + std::string(kMarkName) + "\">");
    return page;
}

nlohmann::json pageInPlaceProbe()
{
    return {
        {"expression", "document.querySelector('meta[name=\"" + std::string(kMarkName) + "\"]') !== null"},
        {"returnByValue", true}};
}

bool answersPageInPlace(const nlohmann::json& answer)
{
    if (!answer.is_object() || answer.contains("error"))
        return false;
    const auto result = answer.find("result");
    if (result == answer.end() || !result->is_object() || result->contains("exceptionDetails"))
        return false;
    const auto value = result->find("result");
    if (value == result->end() || !value->is_object())
        return false;
    const auto shown = value->find("value");
    return shown != value->end() && shown->is_boolean() && shown->get<bool>();
}

PageLook lookAtTabPage(std::uint16_t port, const std::string& path, std::chrono::milliseconds timeout)
{
    const auto answer = tabCommandAnswer(port, path, "Runtime.evaluate", pageInPlaceProbe(), timeout);
    if (!answer)
        return PageLook::unanswered;
    return answersPageInPlace(*answer) ? PageLook::shownInPlace : PageLook::otherPage;
}

} // namespace calmora::platform::devtools
