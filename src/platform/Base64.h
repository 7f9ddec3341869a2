#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);

// Strict decoding: any character outside the alphabet (line breaks and spaces included), a length
// that is not a multiple of four or misplaced padding gives std::nullopt. Unused low bits of the
// last group are ignored, as common decoders do.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace calmora::platform
