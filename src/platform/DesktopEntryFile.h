#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calmora::platform {

// The "[Desktop Entry]" group of one desktop entry file: its keys with their values unescaped.
// Localised keys ("Name[de]") are kept under their full key, so name() is the unlocalised Name.
class DesktopEntryFile {
public:
    // Nothing when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntryFile> parse(std::string_view text);
    static std::optional<DesktopEntryFile> read(const std::filesystem::path& path);

    std::optional<std::string> value(const std::string& key) const;
    // "true" is true; anything else, or a missing key, is false.
    bool boolean(const std::string& key) const;
    // A ";"-separated list value; empty items are dropped.
    std::vector<std::string> list(const std::string& key) const;

    // The program an Exec line runs: its first argument after unquoting, with field codes dropped
    // and an "env [VAR=value | -option]... program" prefix unwrapped. Nothing for an empty or
    // badly quoted line.
    static std::optional<std::string> execProgram(std::string_view exec);
    // Every argument of an Exec line after unquoting, field codes dropped. Nothing for a badly quoted line.
    static std::optional<std::vector<std::string>> execArguments(std::string_view exec);

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

// The absolute folders of a ":"-separated list such as PATH or XDG_DATA_DIRS, in order. Empty and
// relative elements are left out: they would make a lookup depend on the working folder.
std::vector<std::filesystem::path> absoluteFolders(std::string_view colonSeparated);

// The program named `program`: when it holds a slash, that path; otherwise the first executable
// regular file of that name in the folders of `searchPath` (":"-separated). Symlinks are resolved.
// Nothing when no such executable exists.
std::optional<std::filesystem::path> findExecutable(const std::string& program, std::string_view searchPath);

} // namespace calmora::platform
