#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// How blocked and excepted website entries meet the addresses browsers report. Hosts and entries are
// compared without regard to ASCII case and without a trailing dot, on whole labels: the entry
// "example.com" covers "example.com" and "mail.example.com" but not "sample.com"; the entry
// "*.example.com" covers the names below "example.com" only.

// The host of an absolute address ("scheme://[user@]host[:port]/..."), lower-cased and without a
// trailing dot; nothing for an address without one (about:blank, file:///..., text that is no address).
std::optional<std::string> urlHost(std::string_view url);

// The port written in an absolute address, or nothing when it names none.
std::optional<int> urlPort(std::string_view url);

// The entry lower-cased and without a trailing dot.
std::string normalizedHostEntry(std::string_view entry);

// Whether `entry` covers `host` (both as above; they are normalised here).
bool hostMatchesEntry(std::string_view host, std::string_view entry);

// Whether the entry is a plain host name: letters, digits, hyphens and dots, optionally led by "*.",
// with no empty label. Only such entries may go into a proxy auto-configuration file.
bool isHostNameEntry(std::string_view entry);

} // namespace calmora
