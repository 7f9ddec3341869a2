#pragma once

#include <stdexcept>
#include <string>

namespace calmora {

// The web API refused the access token (401) during a synchronisation pass. Thrown by a phase to end
// the whole pass: every further request would be refused the same way.
class AccessRefused : public std::runtime_error {
public:
    explicit AccessRefused(const std::string& description) : std::runtime_error(description) {}
};

} // namespace calmora
