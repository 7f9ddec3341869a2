#pragma once

#include "network/HttpExchange.h"
#include "platform/Clock.h"

#include <optional>
#include <string>

namespace calmora {

// The share card's trip through the web API: the card goes up as a multipart form, and the reply names
// the upload that the web API's share page then shows.

// "Boundary-" and a new upper-case UUID.
std::string newShareBoundary();

// POST /user/share with the card as the form's one file part, "share.png". The access token goes along
// as it is stored when there is one. Throws Auth0Error::invalidInput when the base makes no address.
HttpRequest shareUploadRequest(const std::string& webApiBase, const std::optional<std::string>& accessToken,
                               const std::string& boundary, const std::string& png);

// The share page for the upload that `replyUrl` names (its last path component), with the provider and
// the name as percent-encoded query items. Nothing unless the reply's address is http or https and has a
// last path component.
std::optional<std::string> sharePageAddress(const std::string& webApiBase, const std::string& provider,
                                            const std::string& replyUrl);

// "CalmoraShare2024-03-10 09.05.00.png": the local date and time of `now`.
std::string savedCardFileName(platform::TimePoint now);

} // namespace calmora
