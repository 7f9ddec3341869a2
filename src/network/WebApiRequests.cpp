// The web API's requests of ServerRequest.
#include "network/ServerRequest.h"

#include "network/ImageBytes.h"
#include "network/JsonBodies.h"
#include "network/UrlText.h"
#include "platform/Base64.h"
#include "platform/DateFormats.h"
#include "platform/Uuid.h"
#include "records/DateTextHelpers.h"
#include "records/JsonIntegers.h"
#include "records/SessionHistoryItem.h"
#include "records/SessionSchedule.h"
#include "records/User.h"
#include "values/Blocklist.h"

#include <iostream>

namespace calmora {

namespace {

// The members a download needs: a list of objects, else missingFields.
const nlohmann::json& objectList(const nlohmann::json& reply, const char* key)
{
    // The result refers into the reply, which must outlive the loop over it. One element that is
    // not an object makes the whole list unusable.
    auto it = reply.find(key);
    if (it == reply.end() || !isListOfObjects(*it))
        throw Auth0Error::missingFields();
    return *it;
}

// The address path of one schedule. Only a uuid may name it: other text, even encoded ("." and ".."
// are left as they are), could make the address name another resource.
std::string schedulePath(const std::string& uuid)
{
    if (!platform::isUuidText(uuid))
        throw Auth0Error::invalidInput();
    return "/schedules/" + percentEncodePathSegment(uuid);
}

// Makes a download conditional on changes after the given time. Without a time the request stays a
// plain full download. The cache is bypassed so that the answer comes from the web API and not
// from a stored copy.
void setConditional(HttpRequest& request, const std::optional<platform::TimePoint>& since)
{
    if (!since)
        return;
    request.setHeader("If-Modified-Since", httpDateText(*since));
    request.reloadIgnoringCache = true;
}

} // namespace

// Throws on every failure, so a return always means true. The caller must have the PNG data ready;
// absent data is refused before a request is built.
bool ServerRequest::uploadAvatar(const Auth0Token& token, const std::optional<std::string>& pngData)
{
    if (!pngData)
        throw Auth0Error::unexpected("Error when resizing image");
    HttpRequest request = webApiRequest("/user/uploadAvatar");
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", token.accessToken());
    // Base64 text contains no quotes or backslashes, so the body can be joined by hand without
    // JSON escaping.
    request.body = "{ \"avatar\": \"" + platform::base64Encode(*pngData) + "\"}";
    getJsonResponse(request);
    return true;
}

void ServerRequest::fetchUserInfo()
{
    fetchUserInfo(*User::current());
}

// Merges the web API's picture and nickname into the given user, leaving other profile members
// alone. Without a token it does nothing. It does not save; UserRefresh does that after this
// returns and its own check of the user id passes.
void ServerRequest::fetchUserInfo(User& user)
{
    auto token = user.token();
    if (!token)
        return;
    // Taken before the request because the User instance can be given to another user while the
    // reply is awaited.
    const std::string userId = user.userId();
    HttpRequest request = webApiRequest("/user/info");
    request.setHeader("Authorization", token->accessToken());
    Dictionary reply = getJsonResponse(request);

    // Someone else signed in while the request was out: the reply is not theirs.
    if (user.userId() != userId)
        return;
    // A user without a profile gets one holding just the id, so that the merge below has something
    // to change.
    if (!user.userInfo())
        user.setUserInfo(Auth0UserInfo(userId));
    user.modifyUserInfo([&reply](Auth0UserInfo& info) {
        // An empty picture address is ignored and the known one kept, whereas an empty nickname is
        // taken over as it is.
        if (auto it = reply.find("pictureUrl");
            it != reply.end() && it->is_string() && !it->get<std::string>().empty())
            info.pictureUrl = it->get<std::string>();
        if (auto it = reply.find("nickname"); it != reply.end() && it->is_string())
            info.nickName = it->get<std::string>();
    });
}

// Needs a signed-in user even when the picture is kept elsewhere and the token is not sent. The
// address must be absolute http or https, and the bytes are returned only if they look like an
// image.
std::string ServerRequest::downloadImage(const std::string& address)
{
    auto token = User::current()->token();
    if (!token)
        throw Auth0Error::unexpected("No token");
    if (!isValidHttpUrl(address))
        throw Auth0Error::unexpected("Invalid url");
    HttpRequest request;
    request.url = address;
    request.reloadIgnoringCache = true;
    // The token is for the web API only; a picture kept elsewhere is fetched without it.
    auto pictureOrigin = urlOrigin(address);
    if (pictureOrigin && pictureOrigin == urlOrigin(settings().webApiBase))
        request.setHeader("Authorization", token->accessToken());
    std::string bytes = getData(request);
    if (!looksLikeImage(bytes))
        throw Auth0Error::unexpected("avatar no an image");
    return bytes;
}

bool ServerRequest::uploadSession(const SessionHistoryItem& item, const std::string& token)
{
    nlohmann::json dictionary(item.toDictionary());
    std::string body = encodeJsonBody(dictionary);
    HttpRequest request = webApiRequest("/sessions");
    request.method = "POST";
    request.setHeader("Authorization", token);
    request.body = body;
    std::cout << "item = " << body << std::endl;
    getJsonResponse(request);
    return true;
}

// Fetches one page of finished sessions. The time limit and page size go into the query, while the
// change time goes into a header, so they can be combined freely.
std::vector<SessionHistoryItem> ServerRequest::fetchSessions(const std::string& token,
                                                             std::optional<platform::TimePoint> before,
                                                             std::int64_t pageSize,
                                                             std::optional<platform::TimePoint> since)
{
    std::string query;
    if (before) {
        // Fractions of a second are cut off. A time of 1700000000.9 seconds with a page size of 20
        // gives "/sessions?before=1700000000&page_size=20".
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(before->time_since_epoch()).count();
        query = "before=" + std::to_string(seconds);
    }
    // A page size of zero or less is left out, which leaves the size to the web API.
    if (pageSize > 0)
        query += (query.empty() ? "" : "&") + std::string("page_size=") + std::to_string(pageSize);
    HttpRequest request = webApiRequest(query.empty() ? "/sessions" : "/sessions?" + query);
    request.setHeader("Authorization", token);
    setConditional(request, since);

    Dictionary reply = getJsonResponse(request);
    // A reply without members counts as no sessions. One that has members but lacks the list fails
    // with missingFields instead.
    if (reply.empty())
        return {};
    std::cout << reply.dump() << std::endl;
    std::vector<SessionHistoryItem> items;
    for (const auto& entry : objectList(reply, "sessions")) {
        auto item = SessionHistoryItem::fromDictionary(entry);
        // One unusable entry fails the whole download, so a caller does not mistake a partial list
        // for the full page.
        if (!item)
            throw Auth0Error::invalidResponse();
        items.push_back(std::move(*item));
    }
    return items;
}

// Asks for the rank one second above the given streak: 7 days and 3600 seconds are sent as
// "days=7&seconds=3601".
std::int64_t ServerRequest::fetchStreakRank(std::int64_t days, std::int64_t seconds)
{
    HttpRequest request = webApiRequest("/streak/rank?days=" + std::to_string(days) +
                                        "&seconds=" + std::to_string(seconds + 1));
    Dictionary reply = getJsonResponse(request);
    auto rank = reply.find("rank");
    // A rank written as 3.0 or "3" is refused like a missing one; only a JSON integer that
    // wholeNumber can turn into a value passes.
    const auto value = rank != reply.end() && rank->is_number_integer() ? wholeNumber(*rank) : std::nullopt;
    if (!value)
        throw Auth0Error::missingFields();
    return *value;
}

// Follows the same rules as fetchSessions, without paging: no members means no schedules, and one
// bad entry fails the whole list.
std::vector<SessionSchedule> ServerRequest::fetchSchedules(const std::string& token,
                                                           std::optional<platform::TimePoint> since)
{
    HttpRequest request = webApiRequest("/schedules");
    request.setHeader("Authorization", token);
    setConditional(request, since);
    Dictionary reply = getJsonResponse(request);
    if (reply.empty())
        return {};
    std::vector<SessionSchedule> schedules;
    for (const auto& entry : objectList(reply, "schedules")) {
        auto schedule = SessionSchedule::fromJson(entry);
        if (!schedule)
            throw Auth0Error::invalidResponse();
        schedules.push_back(std::move(*schedule));
    }
    return schedules;
}

void ServerRequest::createSchedule(const std::string& token, const SessionSchedule& schedule)
{
    std::string body = encodeJsonBody(schedule.toJson());
    HttpRequest request = webApiRequest("/schedules");
    request.method = "POST";
    request.setHeader("Authorization", token);
    request.body = std::move(body);
    getJsonResponse(request);
}

// Sends the same body as createSchedule, also by POST; the uuid in the path is what singles out
// the existing schedule.
void ServerRequest::updateSchedule(const std::string& token, const SessionSchedule& schedule)
{
    std::string body = encodeJsonBody(schedule.toJson());
    HttpRequest request = webApiRequest(schedulePath(schedule.uuid));
    request.method = "POST";
    request.setHeader("Authorization", token);
    request.body = std::move(body);
    getJsonResponse(request);
}

void ServerRequest::deleteSchedule(const std::string& token, const std::string& uuid)
{
    // schedulePath throws for anything but a uuid before a request exists. An empty uuid would
    // otherwise send the DELETE to "/schedules/", which names no single schedule.
    HttpRequest request = webApiRequest(schedulePath(uuid));
    request.method = "DELETE";
    request.setHeader("Authorization", token);
    getJsonResponse(request);
}

std::vector<std::shared_ptr<Blocklist>>
ServerRequest::fetchBlocklists(const std::string& token, std::optional<platform::TimePoint> since)
{
    HttpRequest request = webApiRequest("/blocklists");
    request.setHeader("Authorization", token);
    setConditional(request, since);
    Dictionary reply = getJsonResponse(request);
    if (reply.empty())
        return {};
    std::vector<std::shared_ptr<Blocklist>> blocklists;
    for (const auto& entry : objectList(reply, "blocklists")) {
        auto uuid = entry.find("uuid");
        auto body = entry.find("body");
        // Entries without a text uuid or body are skipped, as are bodies that are not base64, and
        // the rest of the list is still used.
        if (uuid == entry.end() || !uuid->is_string() || body == entry.end() || !body->is_string())
            continue;
        auto bytes = platform::base64Decode(body->get<std::string>());
        if (!bytes)
            continue;
        std::string problem;
        auto blocklist = Blocklist::fromJsonData(*bytes, &problem);
        // A body that decodes but is no blocklist is treated more strictly: it fails the whole
        // download, and the error names the uuid and the problem.
        if (!blocklist)
            throw Auth0Error::invalidResponse("blocklist " + uuid->get<std::string>() + ": its body " +
                                              problem);
        blocklists.push_back(std::move(blocklist));
    }
    return blocklists;
}

void ServerRequest::uploadBlocklist(const std::string& token, const Blocklist& blocklist)
{
    std::string body;
    // Covers both building the body and writing it out, since dump throws on text that is not
    // UTF-8. Either failure becomes invalidInput before anything is sent.
    try {
        body = nlohmann::json{{"uuid", blocklist.uuid},
                              {"name", blocklist.name},
                              {"body", blocklist.toBody()},
                              {"updateTime", platform::toInternetDateTime(blocklist.updateTime)}}
                   .dump();
    } catch (const std::exception& error) {
        std::cout << "Failed to encode object to json " << error.what() << std::endl;
        throw Auth0Error::invalidInput();
    }
    HttpRequest request = webApiRequest("/blocklists");
    request.method = "POST";
    request.setHeader("Authorization", token);
    request.body = std::move(body);
    getJsonResponse(request);
}

// Takes no uuid and sends no body: the request addresses the user's blocklists as a whole, not a
// single one.
void ServerRequest::resetBlocklists(const std::string& token)
{
    HttpRequest request = webApiRequest("/blocklistsreset");
    request.method = "DELETE";
    request.setHeader("Authorization", token);
    getJsonResponse(request);
}

ServerRequest::Dictionary ServerRequest::fetchConfig()
{
    return getJsonResponse(webApiRequest("/config"));
}

std::string ServerRequest::fetchConfigValue(const std::string& name)
{
    // Gives the reply's bytes as received, where fetchConfig parses its reply as a JSON object.
    return getData(webApiRequest("/config/fetch?name=" + name));
}

} // namespace calmora
