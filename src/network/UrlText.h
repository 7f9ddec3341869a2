#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calmora {

// Text for URLs and form bodies.

// application/x-www-form-urlencoded: "name=value" pairs joined with "&"; a space becomes "+", and every
// byte but ASCII letters, digits and "*-._" is percent-encoded.
std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// One path segment: every byte but ASCII letters, digits and "-._~" is percent-encoded, so "/", "?"
// and "#" in outside text cannot change which resource an address names.
std::string percentEncodePathSegment(std::string_view text);

// True when the text parses as an absolute http or https address.
bool isValidHttpUrl(const std::string& url);

// The scheme, host and port of an http(s) address in lower case, for comparing origins; nothing when
// the text is no such address.
std::optional<std::string> urlOrigin(const std::string& url);

} // namespace calmora
