#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// Text helpers shared by every layer. UTF-8 is taken strictly: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF. ASCII folding changes A-Z and a-z only,
// the same in every locale.

// True when `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The code points of well-formed UTF-8; nothing for any other text.
std::optional<std::u32string> decodeUtf8(std::string_view text);
// `text` with each ill-formed sequence (its maximal part that starts a character) replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);
// `text` fit for one line of a log: line feed, carriage return and tab as \n, \r and \t, every other
// C0 control character and DEL as \xHH, the C1 controls (U+0080 to U+009F) as \uHHHH. Everything else,
// a backslash included, stays as it is.
std::string escapeControlCharacters(std::string_view text);
// At most the first `maxBytes` bytes of `text` (cut where a character begins), escaped as above; a
// longer text is followed by "... (N bytes)" with its whole length, so that outside text of any size
// takes one short line of a log or message.
std::string boundedExcerpt(std::string_view text, std::size_t maxBytes = 200);
// The same for the beginning of a text of `wholeLength` bytes, where only its beginning was made.
std::string boundedExcerpt(std::string_view beginning, std::size_t maxBytes, std::size_t wholeLength);

char asciiLower(char c);
char asciiUpper(char c);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

} // namespace calmora::platform
