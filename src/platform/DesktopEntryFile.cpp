/*
 * Reads desktop entry files into key and value pairs, and works out which program an Exec line
 * runs and where it lies on disk. parse keeps the values as written; value and list undo the
 * escapes at lookup, since a list must still see which semicolons were escaped. An Exec line has
 * two layers of quoting: value removes the string-level one, then execArguments splits the result
 * and drops field codes. execProgram builds on that to skip an env prefix, and the name it returns
 * is in the form findExecutable looks up.
 */
#include "platform/DesktopEntryFile.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace calmora::platform {

namespace {

// The result is a view into the caller's text and lives no longer than that. Stripping '\r' makes
// files with CRLF line ends read like the others.
std::string_view trim(std::string_view text)
{
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The string-level escapes of desktop entry values: \s \n \t \r \\. With `keepSemicolonEscape` a
// "\;" stays as it is, so a list can still be split on the unescaped separators afterwards.
std::string unescapeValue(std::string_view raw, bool keepSemicolonEscape)
{
    std::string result;
    result.reserve(raw.size());
    // One pass from left to right consumes each escape whole, so an escaped backslash followed by
    // 'n' stays a backslash and an 'n' and does not turn into a newline.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A backslash at the very end has no partner and is kept; the test also guards the read of
        // the next character below.
        if (c != '\\' || i + 1 == raw.size()) {
            result += c;
            continue;
        }
        const char next = raw[++i];
        switch (next) {
        case 's':
            result += ' ';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case '\\':
            result += '\\';
            break;
        case ';':
            if (keepSemicolonEscape)
                result += '\\';
            result += ';';
            break;
        default:
            // Not an escape the format knows: keep both characters.
            result += '\\';
            result += next;
            break;
        }
    }
    return result;
}

// Splits an Exec value into its arguments: blanks separate them; inside double quotes a backslash
// escapes `"`, '`', '$' and '\'. Nothing for an unterminated quote.
std::optional<std::vector<std::string>> splitExecArguments(std::string_view exec)
{
    std::vector<std::string> arguments;
    std::string current;
    // Kept apart from `current` because an argument can be empty: a bare pair of quotes must still
    // yield one.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // Whatever follows the backslash is taken literally, so an escaped quote does not
                // end the quoted part.
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) {
                arguments.push_back(std::move(current));
                // A moved-from string has no specified content, so it is cleared before the next
                // argument is gathered.
                current.clear();
                inArgument = false;
            }
        } else if (c == '"') {
            // Quotes may open in the middle of an argument: ab"c d"e gives the single argument abc
            // de.
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    // The last argument has no blank after it to trigger the push in the loop.
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

// Matches only when the whole argument is a percent sign and one of the letters. "%%" is not among
// them and goes on to replaceDoublePercent.
bool isFieldCode(std::string_view argument)
{
    static constexpr std::string_view codes = "fFuUdDnNickvm";
    return argument.size() == 2 && argument[0] == '%' && codes.find(argument[1]) != std::string_view::npos;
}

std::string replaceDoublePercent(std::string_view argument)
{
    std::string result;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        result += argument[i];
        // Skipping the second sign stops it from pairing with a third: "100%%" becomes "100%", and
        // "%%%%" becomes "%%".
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%')
            ++i;
    }
    return result;
}

bool isExecutableFile(const std::filesystem::path& path)
{
    std::error_code error;
    // The file type is checked too because access() also grants X_OK on directories that may be
    // searched. Symlinks are followed, and a missing path gives false without throwing.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<DesktopEntryFile> DesktopEntryFile::parse(std::string_view text)
{
    DesktopEntryFile entry;
    bool foundGroup = false;
    bool inGroup = false;
    std::size_t start = 0;
    // `start` ends one past the size, which stops the loop; a last line without a newline is still
    // read.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        // Advanced before the `continue` statements below, which would otherwise repeat the same
        // line forever.
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header switches reading off again, so the Name and Exec of a
            // "[Desktop Action ...]" group do not mix with the main ones.
            inGroup = line == "[Desktop Entry]";
            foundGroup = foundGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // The first equals sign splits the line, so "Exec=env A=1 app" keeps "env A=1 app" as its
        // value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string key(trim(line.substr(0, equals)));
        // A key given twice is a fault of the file; the first one stands.
        entry.m_values.emplace(key, std::string(trim(line.substr(equals + 1))));
    }
    // A group without keys still counts as an entry; only a missing header gives nothing.
    if (!foundGroup)
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntryFile> DesktopEntryFile::read(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream contents;
    // An empty file sets the fail bit on `contents`, not on `stream`; parse then receives empty
    // text and returns nothing.
    contents << stream.rdbuf();
    if (stream.bad())
        return std::nullopt;
    // The temporary string lasts until parse returns, and the entry holds its own copies, so no
    // view outlives it.
    return parse(contents.str());
}

// A key present with nothing after the equals sign gives an empty string, which callers can tell
// from a missing key.
std::optional<std::string> DesktopEntryFile::value(const std::string& key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return unescapeValue(found->second, false);
}

bool DesktopEntryFile::boolean(const std::string& key) const
{
    const auto found = m_values.find(key);
    return found != m_values.end() && found->second == "true";
}

std::vector<std::string> DesktopEntryFile::list(const std::string& key) const
{
    std::vector<std::string> items;
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return items;
    // Unescaping comes first but leaves "\;" standing for the loop to resolve: "a\;b;c;" gives the
    // items "a;b" and "c".
    const std::string text = unescapeValue(found->second, true);
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (text[i] == ';') {
            if (!current.empty())
                items.push_back(std::move(current));
            current.clear();
        } else {
            current += text[i];
        }
    }
    // The final separator is optional, so an item still being gathered is added here.
    if (!current.empty())
        items.push_back(std::move(current));
    return items;
}

// Expects text whose string-level escapes value() has already undone. For example, viewer "my
// file" %U gives the two arguments viewer and my file.
std::optional<std::vector<std::string>> DesktopEntryFile::execArguments(std::string_view exec)
{
    const auto split = splitExecArguments(exec);
    if (!split)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (const std::string& argument : *split) {
        // Field codes are tested before percent signs are halved; the other way round, a literal
        // "%%f" would turn into "%f" and be dropped.
        if (!isFieldCode(argument))
            arguments.push_back(replaceDoublePercent(argument));
    }
    return arguments;
}

std::optional<std::string> DesktopEntryFile::execProgram(std::string_view exec)
{
    const auto parsed = execArguments(exec);
    if (!parsed)
        return std::nullopt;
    const std::vector<std::string>& arguments = *parsed;

    std::size_t index = 0;
    const auto isEnv = [](const std::string& argument) {
        return argument == "env" || argument == "/usr/bin/env" || argument == "/bin/env";
    };
    // For "env -u LANG A=1 app", the index moves from 1 to 3 past the option and its argument,
    // then to 4 past the assignment, and stops at "app".
    if (index < arguments.size() && isEnv(arguments[index])) {
        ++index;
        while (index < arguments.size()) {
            const std::string& argument = arguments[index];
            if (argument == "-u" || argument == "--unset" || argument == "-C" || argument == "--chdir") {
                // This can step past the end when the option's argument is missing, which is why
                // the check after the loop uses >= and not ==.
                index += 2; // these options take the next argument
            } else if (argument == "--") {
                ++index;
                break;
            } else if (argument.starts_with('-') || argument.find('=') != std::string::npos) {
                ++index;
            } else {
                break;
            }
        }
    }
    // Covers an empty line, an env prefix with no program after it, and a program written as empty
    // quotes.
    if (index >= arguments.size() || arguments[index].empty())
        return std::nullopt;
    return arguments[index];
}

std::vector<std::filesystem::path> absoluteFolders(std::string_view colonSeparated)
{
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    // Order and duplicates are kept, so earlier folders retain their priority:
    // "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
    while (start <= colonSeparated.size()) {
        std::size_t end = colonSeparated.find(':', start);
        if (end == std::string_view::npos)
            end = colonSeparated.size();
        const std::string_view folder = colonSeparated.substr(start, end - start);
        start = end + 1;
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back(folder);
    }
    return folders;
}

std::optional<std::filesystem::path> findExecutable(const std::string& program, std::string_view searchPath)
{
    if (program.empty())
        return std::nullopt;
    std::error_code error;
    // With a slash in the name, `searchPath` is not consulted. Handling this first also matters
    // for the join below, where an absolute name would replace the folder.
    if (program.find('/') != std::string::npos) {
        // Desktop entries must name programs by absolute path when they give a path at all.
        if (program.front() != '/' || !isExecutableFile(program))
            return std::nullopt;
        auto resolved = std::filesystem::canonical(program, error);
        return error ? std::nullopt : std::optional(resolved);
    }
    for (const auto& folder : absoluteFolders(searchPath)) {
        const std::filesystem::path candidate = folder / program;
        // A file of that name that cannot be run does not end the search; later folders still get
        // their turn.
        if (!isExecutableFile(candidate))
            continue;
        // canonical() clears `error` on success, so a failure in one folder does not spoil the
        // next. The path returned names the link's target, which may have another file name than
        // `program`.
        auto resolved = std::filesystem::canonical(candidate, error);
        if (!error)
            return resolved;
    }
    return std::nullopt;
}

} // namespace calmora::platform
