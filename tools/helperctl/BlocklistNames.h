#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// `text` in double quotes for one line of a terminal: a quote or backslash in it escaped with a
// backslash, control characters escaped as in the log, ill-formed UTF-8 replaced, so that no name
// reads as two and none carries an escape sequence to the terminal.
std::string quotedForTerminal(std::string_view text);

// Why a session of the blocklist `name` is not to be sent, in one line for standard error; nothing
// when the helper finds a blocklist of that name for the account it records the session for (or when
// the helper refuses the session for want of a signed-in user it can read: it says so itself). A session
// of a name the helper does not find would run, and be recorded, while blocking nothing.
std::optional<std::string> blocklistNameRefusal(const std::string& name);

} // namespace calmora
