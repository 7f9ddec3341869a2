#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers of the stand-in service.
namespace calmora::standin {

// Decodes an application/x-www-form-urlencoded body ("+" is a space, "%XX" a byte). A field without
// "=" has the empty value; a malformed escape gives std::nullopt.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body);

// Reads an HTTP date such as "Thu, 01 Jan 1970 00:00:00 GMT"; "UTC" is accepted in place of "GMT".
std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text);

// A random text of `bytes` random bytes in lower-case hexadecimal.
std::string randomHex(std::size_t bytes);

// A salted password digest as "salt:digest" (both hexadecimal), and its check.
std::string hashPassword(std::string_view password);
bool passwordMatches(std::string_view password, std::string_view stored);

// Milliseconds since 1970 of the current time.
long long nowMillis();

} // namespace calmora::standin
