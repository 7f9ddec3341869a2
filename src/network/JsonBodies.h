#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace calmora {

// The compact text of a request's JSON body. Text that is not UTF-8 cannot be encoded: that prints
// "Failed to encode object to json " with the reason and throws Auth0Error::invalidInput, so the
// request is never sent.
std::string encodeJsonBody(const nlohmann::json& body);

// True for a JSON array whose every element is an object.
bool isListOfObjects(const nlohmann::json& value);

} // namespace calmora
