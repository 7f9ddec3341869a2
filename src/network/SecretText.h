#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calmora {

// A reply body fit for standard output and the log: when it is JSON, the text values of token members
// (at any depth) are shortened and those of password and secret members hidden, and the text is
// written again compact, its members in the order they came; JSON without such members and anything
// else is returned unchanged.
std::string withSecretsShortened(std::string_view body);

// What standard output and the log show of a reply body: its first `maxBytes` as
// platform::boundedExcerpt shows them, of the body as withSecretsShortened gives it. Only as much of
// the body is read and written again as the excerpt shows: where that is not all of it, the part
// shown is written compact whether or not it holds secrets, and the length told is the body's own.
std::string shownReplyExcerpt(std::string_view body, std::size_t maxBytes = 200);

} // namespace calmora
