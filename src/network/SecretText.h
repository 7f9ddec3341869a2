#pragma once

#include <string>
#include <string_view>

namespace calmora {

// A reply body fit for standard output and the log: when it is a JSON object, the values of token
// members (at any depth) are shortened and those of password and secret members hidden; anything
// else is returned unchanged.
std::string withSecretsShortened(std::string_view body);

} // namespace calmora
