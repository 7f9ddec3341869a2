/*
 * Checks how desktop entries become a list of launchable applications, from the text of one entry
 * up to folders of them. The first tests hand strings straight to the parser and to the Exec
 * splitter, with no files involved. The later ones put entry files and programs on disk, list them
 * through a directory object given its folders and a search path, and compare the names, resolved
 * executables and Flatpak ids. The last ones cover how the folders are taken from the environment
 * and how a program name is looked up.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include "platform/DesktopEntryDirectory.h"
#include "platform/DesktopEntryFile.h"
#include "platform/DesktopEntryFixture.h"

namespace calmora::platform {
namespace {

using test::DesktopEntryFixture;

TEST(DesktopEntryFile, ExecProgramDropsFieldCodesQuotesAndEnvPrefix)
{
    // The program is the first word left once quotes are undone, field codes dropped and an env
    // prefix skipped. Skipping env means stepping over its assignments and options too: in "-u
    // DISPLAY -i app" the word DISPLAY belongs to -u, so the program is app. A doubled percent
    // sign is a literal one, and a quote that never closes gives nothing rather than a partial
    // name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"firefox %u", "firefox"},
        {"  firefox   --new-window  ", "firefox"},
        {"\"/opt/My App/run\" --x %F", "/opt/My App/run"},
        {"\"say \\\"hi\\\"\" %f", "say \"hi\""},
        {"env GDK_BACKEND=x11 LANG=C app --flag", "app"},
        {"/usr/bin/env -u DISPLAY -i app", "app"},
        {"env", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
        {"\"unterminated %f", std::nullopt},
        {"100%% %f", "100%"},
    };
    for (const auto& [exec, program] : cases)
        EXPECT_EQ(DesktopEntryFile::execProgram(exec), program) << exec;
}

TEST(DesktopEntryFile, ReadsOnlyTheMainGroupWithUnlocalisedNameAndEscapes)
{
    const auto entry = DesktopEntryFile::parse("[Desktop Entry]\n"
                                               "Name[zh_CN]=浏览器\n"
                                               "Name=Browser\n"
                                               "Name=Second Name\n"
                                               "Comment=One\\sline\\nTwo\\\\\n"
                                               "Categories=Network;Web\\;Stuff;;\n"
                                               "NoDisplay=True\n"
                                               "[Desktop Action x]\n"
                                               "Exec=other\n");
    ASSERT_TRUE(entry);
    // The first plain Name wins: neither the localised line before it nor the repeated key after
    // it replaces the value.
    EXPECT_EQ(entry->value("Name"), "Browser");
    EXPECT_EQ(entry->value("Name[zh_CN]"), "浏览器");
    EXPECT_EQ(entry->value("Comment"), "One line\nTwo\\");
    // An escaped semicolon stays inside its element, and the empty elements from the trailing ";;"
    // are dropped, which leaves two.
    EXPECT_EQ(entry->list("Categories"), (std::vector<std::string>{"Network", "Web;Stuff"}));
    EXPECT_FALSE(entry->boolean("NoDisplay")); // only "true" is true
    // Exec stands only in the action group, so it must not leak into the main one.
    EXPECT_EQ(entry->value("Exec"), std::nullopt);

    // Without a [Desktop Entry] group there is no entry at all, not an empty one.
    EXPECT_FALSE(DesktopEntryFile::parse("[Other Group]\nName=x\n"));
}

TEST(DesktopEntryDirectory, ListsVisibleApplicationsWithResolvedProgramsAndShadowing)
{
    DesktopEntryFixture fixture;
    // The order of the folders decides shadowing: a file in an earlier folder hides one of the
    // same name in a later folder.
    const DesktopEntryDirectory directory(
        {DesktopEntryFixture::userApplications(), DesktopEntryFixture::systemApplications()},
        fixture.binFolder().string());
    const auto applications = directory.listApplications();
    ASSERT_TRUE(applications);

    std::vector<std::string> names;
    for (const auto& application : *applications)
        names.push_back(application.name);
    // Within a folder in file name order, the user folder first. Left out: the system editor and the
    // visible system "shadowed" entry (both shadowed by the user's files), a missing Exec program, a
    // missing TryExec, NoDisplay, Hidden, a link entry, a name that is not UTF-8, a dot file, a
    // sub-folder and a non-entry file.
    EXPECT_EQ(names, (std::vector<std::string>{"My Editor", "Web Browser", "Chat", "Space Game", "Player"}));

    // Returns a copy of the application with this display name, which must be in the list.
    const auto find = [&](const std::string& name) {
        return *std::find_if(applications->begin(), applications->end(),
                             [&](const auto& a) { return a.name == name; });
    };
    EXPECT_EQ(find("My Editor").executable, fixture.program("editor"));
    EXPECT_EQ(find("My Editor").entryFile, DesktopEntryFixture::userApplications() / "editor.desktop");
    EXPECT_EQ(find("Web Browser").executable, fixture.program("browser-launcher"));
    EXPECT_EQ(find("Web Browser").categories, (std::vector<std::string>{"Network", "WebBrowser"}));
    EXPECT_EQ(find("Chat").executable, fixture.program("chat-app"));
    EXPECT_EQ(find("Space Game").executable, fixture.program("game runner"));
    // The symlink is resolved, as a running process's executable would be.
    EXPECT_EQ(find("Player").executable, fixture.program("real-player"));
}

TEST(DesktopEntryDirectory, FlatpakEntriesShareTheLauncherAndKeepTheirIds)
{
    test::TempDir dir;
    const auto launcher = dir.path() / "flatpak";
    test::writeFile(launcher, "#!/bin/sh\n");
    ::chmod(launcher.c_str(), 0755);
    const auto entry = [&](const std::string& file, const std::string& name, const std::string& extra) {
        test::writeFile(dir.path() / "apps" / file,
                        "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra);
    };
    entry("a.desktop", "Notes", "Exec=flatpak run --command=notes org.example.Notes %U\n");
    entry("b.desktop", "Paint", "Exec=flatpak run org.example.Launcher\nX-Flatpak=org.example.Paint\n");
    entry("c.desktop", "Plain", "Exec=flatpak --version\n");

    const auto applications = DesktopEntryDirectory({dir.path() / "apps"}, dir.str()).listApplications();
    ASSERT_TRUE(applications);
    // The indexing below needs exactly three results, in file name order: a, b, c.
    ASSERT_EQ(applications->size(), 3u);
    for (const auto& application : *applications)
        EXPECT_EQ(application.executable, std::filesystem::canonical(launcher)) << application.name;
    // The id is the first operand after "run"; the option --command=notes before it is skipped.
    EXPECT_EQ((*applications)[0].flatpakId, "org.example.Notes");
    EXPECT_EQ((*applications)[1].flatpakId, "org.example.Paint"); // the entry's own word wins
    // "flatpak --version" runs no application, so the id is empty, yet the entry is still listed.
    EXPECT_EQ((*applications)[2].flatpakId, "");
}

TEST(DesktopEntryDirectory, NothingWhenNoFolderCanBeListed)
{
    test::TempDir dir;
    // No listable folder gives no result at all, which callers can tell apart from the empty list
    // below.
    EXPECT_FALSE(DesktopEntryDirectory({dir.path() / "absent"}, "/usr/bin").listApplications());
    // One folder that can be listed is enough for a result, even when it holds no entries and
    // another folder is absent.
    const auto oneListable =
        DesktopEntryDirectory({dir.path() / "absent", dir.path()}, "/usr/bin").listApplications();
    ASSERT_TRUE(oneListable);
    EXPECT_TRUE(oneListable->empty());
}

TEST(DesktopEntryDirectory, FromEnvironmentPutsTheUserFolderFirst)
{
    test::TempHome home;
    test::ScopedEnv dataDirs("XDG_DATA_DIRS", "/opt/share:relative/share:/usr/share");
    const auto directory = DesktopEntryDirectory::fromEnvironment();
    // The relative element is dropped, and the others keep their order behind the user's folder,
    // each with "applications" appended.
    EXPECT_EQ(directory.folders(),
              (std::vector<std::filesystem::path>{home.dataHome() / "applications", "/opt/share/applications",
                                                  "/usr/share/applications"}));
}

TEST(FindExecutable, SearchesAbsoluteFoldersOfThePathOnly)
{
    DesktopEntryFixture fixture;
    // Holds a relative folder and an empty element, which a shell would take as the current
    // folder. Neither may stop the search from reaching the absolute folder after them.
    const std::string searchPath = "relative/bin::" + fixture.binFolder().string();
    EXPECT_EQ(findExecutable("editor", searchPath), fixture.program("editor"));
    // An absolute path needs no search path, and its symlink is still resolved.
    EXPECT_EQ(findExecutable((fixture.binFolder() / "player-link").string(), ""),
              fixture.program("real-player"));
    EXPECT_EQ(findExecutable("absent", searchPath), std::nullopt);
    // A relative name that contains a slash is not joined to the search folders.
    EXPECT_EQ(findExecutable("bin/editor", fixture.binFolder().parent_path().string()), std::nullopt);

    // Found in a searched folder but without the execute bit, so it does not count.
    test::writeFile(fixture.binFolder() / "plain-file", "not a program");
    EXPECT_EQ(findExecutable("plain-file", searchPath), std::nullopt);
}

} // namespace
} // namespace calmora::platform
