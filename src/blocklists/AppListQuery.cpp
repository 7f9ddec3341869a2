/*
 * Builds a catalogue of installed applications grouped by category and finds the entry that
 * belongs to a running program. queryApplications reads the directory once, fills the categories
 * and a parallel list of programs, and sorts both into one order. The two lookups then walk that
 * program list, so they find nothing before the query has run. Categories and programs point at
 * the same AppInfo objects, and a process-wide instance is made and filled on demand.
 */
#include "blocklists/AppListQuery.h"

#include <algorithm>
#include <unordered_map>

#include "blocklists/ApplicationCategoryNames.h"
#include "platform/DesktopEntryDirectory.h"
#include "platform/SharedInstance.h"
#include "values/NameComparison.h"

namespace calmora {

namespace {

// The program does not offer itself for blocking.
constexpr std::string_view kOwnApplicationName = "Calmora";

// A function-local static is built on first use, so callers running during static initialisation
// find it ready.
platform::SharedInstance<AppListQuery>& sharedCatalogue()
{
    static platform::SharedInstance<AppListQuery> instance;
    return instance;
}

// Sorts `items` stably by the canonically composed form of their names, each composed once.
template <typename Pointer, typename Less>
void sortByComposedName(std::vector<Pointer>& items, Less less)
{
    std::vector<std::pair<std::string, Pointer>> keyed;
    keyed.reserve(items.size());
    // std::move is only a cast here, so the name is still read before the pair takes the pointer.
    // `items` holds emptied pointers until the loop below refills it.
    for (auto& item : items)
        keyed.emplace_back(canonicallyComposed(item->name), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

} // namespace

AppListQuery::AppListQuery()
    : m_directory(std::make_shared<platform::DesktopEntryDirectory>(
          platform::DesktopEntryDirectory::fromEnvironment()))
{
}

AppListQuery::AppListQuery(std::shared_ptr<const platform::ApplicationDirectory> directory)
    : m_directory(std::move(directory))
{
}

std::shared_ptr<AppListQuery> AppListQuery::shared(bool reload)
{
    // The scan runs under the lock so that two first users do not both scan.
    return sharedCatalogue().getOrMake(
        [] {
            auto catalogue = std::make_shared<AppListQuery>();
            catalogue->queryApplications();
            return catalogue;
        },
        reload);
}

void AppListQuery::clearShared()
{
    setShared(nullptr);
}

void AppListQuery::setShared(std::shared_ptr<AppListQuery> catalogue)
{
    sharedCatalogue().set(std::move(catalogue));
}

void AppListQuery::queryApplications()
{
    const auto applications = m_directory ? m_directory->listApplications() : std::nullopt;
    // Without a directory or a listing, `queried` stays unset, which tells a failed scan from one
    // that found no applications.
    if (!applications)
        return;
    for (const auto& application : *applications) {
        if (application.name == kOwnApplicationName)
            continue;
        const std::string categoryName = applicationCategoryName(application.categories);
        auto info =
            std::make_shared<AppInfo>(application.name, categoryName, application.entryFile.string(), false);
        // Must come before `info` is moved into a category below, or the program would hold a null
        // pointer.
        m_programs.push_back({info, application.executable.string(), application.flatpakId});
        const auto category = std::find_if(categories.begin(), categories.end(),
                                           [&](const AppCategoryPtr& c) { return c->name == categoryName; });
        if (category != categories.end())
            (*category)->apps.push_back(std::move(info));
        else
            categories.push_back(
                std::make_shared<AppCategory>(categoryName, std::vector<AppInfoPtr>{std::move(info)}, false));
    }
    sortCategories();
    // Lookups by program answer in catalogue order, so the programs follow the sorted catalogue.
    std::unordered_map<const AppInfo*, std::size_t> position;
    for (const auto& category : categories) {
        for (const auto& app : category->apps)
            position.emplace(app.get(), position.size());
    }
    // Programs are ranked by the address of their AppInfo, not by name, so two applications of the
    // same name keep distinct places. With categories A {x, y} and B {z}, the positions are 0, 1
    // and 2.
    std::sort(m_programs.begin(), m_programs.end(), [&](const Program& a, const Program& b) {
        return position.at(a.app.get()) < position.at(b.app.get());
    });
    queried = true;
}

void AppListQuery::sortCategories()
{
    // UTF-8 texts compared byte by byte come in code point order.
    sortByComposedName(categories, [](const std::string& a, const std::string& b) {
        // A plain comparison would put an empty name first; this puts it last, so "" and "Games"
        // come out as "Games", "". Two empty names compare as equal, which the sort requires.
        if (a.empty() || b.empty())
            return !a.empty() && b.empty();
        return a < b;
    });
    for (const auto& category : categories)
        sortByComposedName(category->apps, std::less<std::string>());
}

// Reduces the path to the form the catalogue is compared in, then returns the first exact match or
// null. For example, "/usr/bin/foo (deleted)" loses its 10-character suffix and becomes
// "/usr/bin/foo", unless a file really has the longer name. Symbolic links are then resolved.
AppInfoPtr AppListQuery::applicationForExecutable(const std::filesystem::path& executable) const
{
    // A program replaced on disk while it runs (an upgrade) shows in /proc/PID/exe as "PATH (deleted)".
    static constexpr std::string_view deletedSuffix = " (deleted)";
    std::filesystem::path path = executable;
    std::error_code error;
    if (const std::string text = path.string();
        text.ends_with(deletedSuffix) && !std::filesystem::exists(path, error))
        path = text.substr(0, text.size() - deletedSuffix.size());
    // The weak form accepts a path whose last parts no longer exist, as after an uninstall. If
    // resolving fails altogether, the unresolved path is compared instead.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        resolved = path;
    const std::string wanted = resolved.string();
    for (const auto& program : m_programs) {
        // Flatpak entries are passed over even when the path is equal; applicationForFlatpakId
        // finds those by their id.
        if (program.flatpakId.empty() && program.executable == wanted)
            return program.app;
    }
    return nullptr;
}

AppInfoPtr AppListQuery::applicationForFlatpakId(std::string_view id) const
{
    // Programs that aren't Flatpaks carry an empty id, so without this check an empty request
    // would match the first of them.
    if (id.empty())
        return nullptr;
    for (const auto& program : m_programs) {
        if (program.flatpakId == id)
            return program.app;
    }
    return nullptr;
}

} // namespace calmora
