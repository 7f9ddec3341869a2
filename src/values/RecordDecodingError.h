#pragma once

#include <stdexcept>
#include <string>

namespace calmora {

// Thrown by the strict record decoders when a required key is missing or holds a value of another
// kind. The enclosing document's decoder lets it propagate, so one bad key fails the whole document;
// what() names the key and the fault.
class RecordDecodingError : public std::runtime_error {
public:
    explicit RecordDecodingError(const std::string& description) : std::runtime_error(description) {}
};

} // namespace calmora
