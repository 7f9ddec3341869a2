/*
 * Compares two names byte by byte after folding A-Z, so "News" equals "nEWS"; std::equal gets both
 * ends, which makes names of different length unequal.
 */
#include "blocklists/records/NameComparison.h"

#include <algorithm>

namespace calmora {

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool namesEqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

}  // namespace calmora
