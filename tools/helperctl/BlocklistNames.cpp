#include "BlocklistNames.h"

#include "blocklists/SessionBlocklists.h"
#include "platform/Utf8Text.h"
#include "records/User.h"

#include <iostream>

namespace calmora {

namespace {

// The store echoes every blocklist it reads, and its failures, to standard output for the programs'
// logs; a command's output is its answer alone (what failed is said in that answer).
class QuietStandardOutput {
public:
    QuietStandardOutput() : m_kept(std::cout.rdbuf(nullptr)) {}
    ~QuietStandardOutput() { std::cout.rdbuf(m_kept); }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    std::streambuf* m_kept;
};

std::string listedNames(const BlocklistManager& store)
{
    std::string names;
    for (const auto& uuid : store.listBlocklists(true)) {
        if (const auto blocklist = store.getStoredOrBuiltinBlocklist(uuid))
            names += (names.empty() ? "" : ", ") + quotedForTerminal(blocklist->name);
    }
    return names;
}

} // namespace

std::string quotedForTerminal(std::string_view text)
{
    std::string escaped;
    for (const char c : platform::replaceInvalidUtf8(text)) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return '"' + platform::escapeControlCharacters(escaped) + '"';
}

std::optional<std::string> blocklistNameRefusal(const std::string& name)
{
    const QuietStandardOutput quiet;
    const auto user = User::current();
    // The helper refuses such a session itself, and says why.
    if (!user->sessionHasAUser())
        return std::nullopt;
    const auto userId = user->recordsUserId();
    const auto store = openSessionBlocklists(userId ? User::userFolderFor(*userId) : std::nullopt);
    if (const auto failure = store.storeReadFailure())
        return "The blocklists cannot be read (" + quotedForTerminal(store.path()) + ": " +
               platform::escapeControlCharacters(*failure) + "), so no session was started.";
    // The exception list names what a session leaves alone; it is never a session's blocklist.
    if (name != BlocklistManager::kExceptionListName) {
        if (store.getBlocklistByName(name, false, false))
            return std::nullopt;
        if (store.getUuidByName(name))
            return "The blocklist " + quotedForTerminal(name) + " cannot be read, so no session was started.";
    }
    const auto names = listedNames(store);
    if (names.empty())
        return "No blocklist is named " + quotedForTerminal(name) + ", and there are no blocklists.";
    return "No blocklist is named " + quotedForTerminal(name) + ". The blocklists are: " + names + ".";
}

} // namespace calmora
