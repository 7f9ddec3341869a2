#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ApplicationDirectory.h"
#include "values/AppCategory.h"

namespace calmora {

// The catalogue of installed applications, grouped into categories by the display names blocklists
// use ("Games", "Developer Tools", ... "Other"), categories and applications sorted by name. Each
// application's `path` is its desktop entry file, which no other application shares. The program the
// entry runs is kept beside it, so a running process's executable (/proc/PID/exe) finds its
// application through applicationForExecutable(), and a sandboxed one through its flatpak id.
//
// One catalogue is shared per process, built on first use; readers only read it after its scan.
class AppListQuery {
public:
    // A catalogue that scans the desktop entries of this machine (DesktopEntryDirectory::fromEnvironment).
    AppListQuery();
    explicit AppListQuery(std::shared_ptr<const platform::ApplicationDirectory> directory);

    // The shared catalogue: the stored one unless there is none or `reload` is set; then a new one
    // is scanned, stored and returned.
    static std::shared_ptr<AppListQuery> shared(bool reload = false);
    // Drops the shared catalogue, so its next use scans again.
    static void clearShared();
    // Replaces the shared catalogue (tests); nullptr is clearShared().
    static void setShared(std::shared_ptr<AppListQuery> catalogue);

    // Scans the installed applications into `categories` (appending), sorts, and sets `queried`.
    // Our own program is not listed. When nothing could be listed the catalogue stays as it was and
    // `queried` stays false.
    void queryApplications();
    // Stable sort of the categories by name (an empty name last) and of each category's applications
    // by name, comparing the code points of their canonically composed forms.
    void sortCategories();

    // The catalogue application whose program is `executable` (symlinks resolved before comparing;
    // the " (deleted)" that /proc/PID/exe adds for a program upgraded while it runs is ignored);
    // nullptr when none is. When several entries run the same program, the first in catalogue order.
    // Flatpak entries are left out: they all run the sandbox launcher, and the programs of a sandbox
    // are not the host's.
    AppInfoPtr applicationForExecutable(const std::filesystem::path& executable) const;
    // The catalogue application that starts the flatpak application `id`; nullptr when none does.
    AppInfoPtr applicationForFlatpakId(std::string_view id) const;

    bool queried = false;
    std::vector<AppCategoryPtr> categories;

private:
    // What a scanned application runs, kept out of AppInfo so that stored blocklists keep their form.
    struct Program {
        AppInfoPtr app;
        std::string executable;
        std::string flatpakId;
    };

    std::shared_ptr<const platform::ApplicationDirectory> m_directory;
    std::vector<Program> m_programs; // in catalogue order
};

using AppListQueryPtr = std::shared_ptr<AppListQuery>;

} // namespace calmora
