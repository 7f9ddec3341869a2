/*
 * Encodes request bodies and checks the shape of JSON values.
 */
#include "network/JsonBodies.h"

#include "records/Auth0Error.h"

#include <algorithm>
#include <iostream>

namespace calmora {

std::string encodeJsonBody(const nlohmann::json& body)
{
    try {
        // By default dump() throws on invalid UTF-8 instead of replacing it.
        return body.dump();
    } catch (const nlohmann::json::exception& error) {
        std::cout << "Failed to encode object to json " << error.what() << std::endl;
        throw Auth0Error::invalidInput();
    }
}

bool isListOfObjects(const nlohmann::json& value)
{
    // An empty array passes; null or a single object does not.
    return value.is_array() && std::all_of(value.begin(), value.end(),
                                           [](const nlohmann::json& element) { return element.is_object(); });
}

} // namespace calmora
