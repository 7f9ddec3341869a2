/*
 * Converts blocklists between memory and JSON, and stamps new ones with the current time. Stored
 * bytes pass through fromJsonData, which parses them and leaves the checks to fromJson; toBody
 * goes the other way through toJson. That route loses data, since unblocked entries and website
 * details are dropped, whereas encodeRecord and fromRecord keep them. The lenient readers skip or
 * default most faults, while fromRecord throws.
 */
#include "values/Blocklist.h"

#include <iostream>
#include <utility>

#include "platform/Base64.h"
#include "platform/DateFormats.h"
#include "platform/Utf8Text.h"
#include "values/RecordDecodingError.h"
#include "values/RecordFields.h"

namespace calmora {

namespace rf = recordfields;

namespace {

// Flooring drops the fraction, so 12:00:05.900 becomes 12:00:05. The dictionary form writes whole
// seconds, so a fresh stamp comes back unchanged after being written and read.
Blocklist::TimePoint nowToTheSecond()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Website entries read from a list of names: they name catalogue entries, which expansion fills in.
std::vector<WebsiteCategoryPtr> namedWebsiteEntries(const nlohmann::json& dictionary, std::string_view key)
{
    std::vector<WebsiteCategoryPtr> entries;
    if (auto names = rf::textListValue(dictionary, key)) {
        for (auto& entryName : *names) {
            // The flag is true because being listed is what marks an entry as blocked;
            // blockedNames writes no others.
            entries.push_back(std::make_shared<WebsiteCategory>(std::move(entryName), std::nullopt,
                                                                std::vector<std::string>{}, true));
        }
    }
    return entries;
}

// Counterpart of namedWebsiteEntries. With A and C blocked and B not, the result is ["A", "C"],
// and B is gone once the names are read back.
nlohmann::json blockedNames(const std::vector<WebsiteCategoryPtr>& entries)
{
    // Starting from an explicit array makes an empty result [] where a default json value would be
    // null.
    nlohmann::json names = nlohmann::json::array();
    for (const auto& entry : entries) {
        if (entry->block)
            names.push_back(entry->name);
    }
    return names;
}

// A single faulty element throws out of the loop, so the caller gets the complete list or none.
std::vector<WebsiteCategoryPtr> decodeWebsiteRecords(const nlohmann::json& record, std::string_view key)
{
    std::vector<WebsiteCategoryPtr> entries;
    for (const auto& element : rf::requireList(record, key))
        entries.push_back(WebsiteCategory::fromRecord(element));
    return entries;
}

// Unlike blockedNames, this keeps unblocked entries as well, since their flag is part of the
// record.
nlohmann::json encodeWebsiteRecords(const std::vector<WebsiteCategoryPtr>& entries)
{
    nlohmann::json records = nlohmann::json::array();
    for (const auto& entry : entries)
        records.push_back(entry->encodeRecord());
    return records;
}

} // namespace

Blocklist::Blocklist() : updateTime(nowToTheSecond()) {}

// fromJson and fromRecord build through this constructor and then replace the stamp with the one
// they read; fromBuiltinJson keeps it.
Blocklist::Blocklist(std::string uuid, std::string name)
    : uuid(std::move(uuid)), name(std::move(name)), updateTime(nowToTheSecond())
{
}

// --- dictionary form ------------------------------------------------------------------------------

nlohmann::json Blocklist::toJson() const
{
    nlohmann::json categories = nlohmann::json::array();
    for (const auto& category : blockedAppCategories) {
        // A whole category is written without its applications, whatever their own flags say.
        // Reading it back gives `block` true and an empty `apps`, to be filled from the catalogue.
        if (category->block) {
            // Each inner pair starts with a string, which is why the JSON library builds an object
            // here and not an array of arrays.
            categories.push_back({{"name", category->name}, {"block", true}});
            continue;
        }
        nlohmann::json apps = nlohmann::json::array();
        for (const auto& app : category->apps) {
            if (!app->block)
                continue;
            // "block" is true for each application that gets this far, but it must be written:
            // AppInfo::fromJson takes a missing flag as false.
            apps.push_back({{"name", app->name},
                            {"category", app->category},
                            {"path", app->path},
                            {"block", app->block}});
        }
        // With `block` false and no blocked application the category blocks nothing. For two
        // applications of which one is blocked, the entry is kept with just that one.
        if (apps.empty())
            continue;
        categories.push_back({{"name", category->name}, {"block", false}, {"apps", std::move(apps)}});
    }

    nlohmann::json dictionary = nlohmann::json::object();
    dictionary["uuid"] = uuid;
    dictionary["name"] = name;
    dictionary["updateTime"] = platform::toInternetDateTime(updateTime);
    dictionary["blockedAppCategories"] = std::move(categories);
    dictionary["blockedWebsiteCategories"] = blockedNames(blockedWebsiteCategories);
    dictionary["blockedWebsites"] = blockedNames(blockedWebsites);
    dictionary["customWebsites"] = customWebsites;
    return dictionary;
}

std::shared_ptr<Blocklist> Blocklist::fromJson(const nlohmann::json& dictionary, std::string* problem)
{
    // The returned nullptr converts to an empty shared_ptr at each use. The reason is a phrase
    // without a subject, and `problem` stays untouched when reading succeeds.
    const auto refuse = [problem](const char* why) {
        if (problem)
            *problem = why;
        return nullptr;
    };
    auto blocklistName = rf::textValue(dictionary, "name");
    if (!blocklistName)
        return refuse("has no text \"name\"");
    const auto timeText = rf::textValue(dictionary, "updateTime");
    if (!timeText)
        return refuse("has no text \"updateTime\"");
    const auto time = platform::fromInternetDateTime(*timeText);
    if (!time)
        return refuse("has an \"updateTime\" that is no date and time");

    // A missing uuid becomes empty text and is no ground for refusal. The object is made only
    // after the name and time have passed their checks.
    auto blocklist = std::make_shared<Blocklist>(rf::textValue(dictionary, "uuid").value_or(""),
                                                 std::move(*blocklistName));
    blocklist->updateTime = *time;
    if (const auto* list = rf::objectListValue(dictionary, "blockedAppCategories")) {
        for (const auto& element : *list) {
            // A category without a name comes back as nullptr and is skipped, while its neighbours
            // are kept.
            if (auto category = AppCategory::fromJson(element))
                blocklist->blockedAppCategories.push_back(category);
        }
    }
    blocklist->blockedWebsiteCategories = namedWebsiteEntries(dictionary, "blockedWebsiteCategories");
    blocklist->blockedWebsites = namedWebsiteEntries(dictionary, "blockedWebsites");
    blocklist->customWebsites =
        rf::textListValue(dictionary, "customWebsites").value_or(std::vector<std::string>{});
    return blocklist;
}

std::shared_ptr<Blocklist> Blocklist::fromJsonData(std::string_view bytes, std::string* problem)
{
    // The echo is how a body coming from the store or the web API shows up in the output when a
    // blocklist looks wrong; it happens before parsing so a faulty body is visible too.
    // One write per line keeps lines whole when other threads print too.
    if (platform::isValidUtf8(bytes))
        std::cout << (std::string(bytes) + '\n') << std::flush;
    // Bytes that fail the UTF-8 check miss only the echo; they are still parsed, and the parser
    // itself rejects ill-formed UTF-8.
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception& error) {
        // Not only parse_error: a number beyond double range ("1e999") is reported as out_of_range.
        std::cout << (std::string("Failed to decode blocklist: ") + error.what() + '\n') << std::flush;
        if (problem)
            *problem = "is not JSON";
        return nullptr;
    }
    // Texts such as [] or 3 are valid JSON and parse without an exception, so they have to be
    // turned away here before fromJson looks up keys.
    if (!parsed.is_object()) {
        if (problem)
            *problem = "is not a JSON object";
        return nullptr;
    }
    return fromJson(parsed, problem);
}

std::string Blocklist::toBody() const
{
    // dump() without arguments gives compact text with the keys in sorted order, so equal contents
    // give an equal body. It throws when a string is not valid UTF-8.
    return platform::base64Encode(toJson().dump());
}

// --- built-in entry form --------------------------------------------------------------------------

std::shared_ptr<Blocklist> Blocklist::fromBuiltinJson(const std::string& uuid, std::string_view builtinJson)
{
    // Made before parsing so that each early return below can hand back this nameless, empty
    // blocklist.
    auto blocklist = std::make_shared<Blocklist>(uuid, "");
    // With exceptions off, bad bytes give a discarded value, which is tested next.
    const auto file = nlohmann::json::parse(builtinJson, nullptr, /*allow_exceptions=*/false);
    if (file.is_discarded())
        return blocklist;
    const auto* entries = rf::objectListValue(file, "blocklists");
    if (entries == nullptr)
        return blocklist;

    // Points into `file`, which must stay alive and unchanged until the entry has been read.
    const nlohmann::json* entry = nullptr;
    for (const auto& candidate : *entries) {
        // An optional is compared with a string here: an entry without a "uuid" never matches, not
        // even when the given uuid is empty.
        if (rf::textValue(candidate, "uuid") == uuid) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr)
        return blocklist;

    blocklist->name = rf::textValue(*entry, "name").value_or("");
    if (const auto* list = rf::objectListValue(*entry, "blockedAppCategories")) {
        for (const auto& element : *list) {
            // A category without a name is kept with empty text, unlike in fromJson, where it is
            // skipped.
            auto categoryName = rf::textValue(element, "name").value_or("");
            std::vector<AppInfoPtr> apps;
            // Built-in entries name applications only; the installed catalogue supplies paths
            // when the category is expanded.
            for (auto& appName : rf::textListValue(element, "apps").value_or(std::vector<std::string>{})) {
                // `categoryName` is copied for each application and may be moved only after this
                // loop, when the category itself is made.
                apps.push_back(std::make_shared<AppInfo>(std::move(appName), categoryName, "", true));
            }
            // A missing "block" means the whole category here, the opposite of the default in
            // AppCategory::fromJson.
            blocklist->blockedAppCategories.push_back(std::make_shared<AppCategory>(
                std::move(categoryName), std::move(apps), rf::boolValue(element, "block").value_or(true)));
        }
    }
    blocklist->blockedWebsiteCategories = namedWebsiteEntries(*entry, "blockedWebsiteCategories");
    blocklist->blockedWebsites = namedWebsiteEntries(*entry, "blockedWebsites");
    blocklist->customWebsites =
        rf::textListValue(*entry, "customWebsites").value_or(std::vector<std::string>{});
    return blocklist;
}

// --- record form ----------------------------------------------------------------------------------

nlohmann::json Blocklist::encodeRecord() const
{
    // Categories are written whether blocked or not, with their full application lists, so nothing
    // has to be expanded again after reading.
    nlohmann::json categories = nlohmann::json::array();
    for (const auto& category : blockedAppCategories)
        categories.push_back(category->encodeRecord());

    nlohmann::json record = nlohmann::json::object();
    record["uuid"] = uuid;
    record["name"] = name;
    record["blockedAppCategories"] = std::move(categories);
    record["blockedWebsiteCategories"] = encodeWebsiteRecords(blockedWebsiteCategories);
    record["blockedWebsites"] = encodeWebsiteRecords(blockedWebsites);
    record["customWebsites"] = customWebsites;
    // A number here, where the dictionary form has text: 2001-01-01T00:01:00Z is written as 60.
    record["updateTime"] = platform::toReferenceSeconds(updateTime);
    return record;
}

std::shared_ptr<Blocklist> Blocklist::fromRecord(const nlohmann::json& record)
{
    // Read in a statement of its own so that a bad "uuid" is reported before a bad "name".
    auto recordUuid = rf::requireText(record, "uuid");
    auto blocklist = std::make_shared<Blocklist>(std::move(recordUuid), rf::requireText(record, "name"));
    // An exception from here on releases the partly filled object, since this function holds the
    // only pointer to it.
    for (const auto& element : rf::requireList(record, "blockedAppCategories")) {
        blocklist->blockedAppCategories.push_back(AppCategory::fromRecord(element));
    }
    blocklist->blockedWebsiteCategories = decodeWebsiteRecords(record, "blockedWebsiteCategories");
    blocklist->blockedWebsites = decodeWebsiteRecords(record, "blockedWebsites");
    blocklist->customWebsites = rf::requireTextList(record, "customWebsites");
    // Two separate checks: requireNumber rejects a value that is no number, and the test below
    // rejects a number that cannot be turned into a time, with the same exception type so that
    // callers handle one kind of failure.
    const auto time = platform::fromReferenceSeconds(rf::requireNumber(record, "updateTime"));
    if (!time)
        throw RecordDecodingError("data corrupted for key \"updateTime\": not a representable date");
    blocklist->updateTime = *time;
    return blocklist;
}

} // namespace calmora
