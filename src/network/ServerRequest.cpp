/*
 * Talks to the identity service for sign-up, sign-in, token refresh, user info and password
 * change, and supplies the reply readers those calls go through. A call takes its settings, puts a
 * request together on one of the two base addresses and hands it to getJsonResponse or getData,
 * which throw for a refused request. For sign-up and sign-in an error filter picks the text of
 * that error out of the reply object. Calls share the process-wide client slot and the "network"
 * logger; the client's own members are set in the constructors and only read here.
 */
#include "network/ServerRequest.h"

#include "network/JsonBodies.h"
#include "network/SecretText.h"
#include "network/UrlText.h"
#include "platform/BoundedJson.h"
#include "platform/FreedMemory.h"
#include "platform/Localization.h"
#include "platform/SharedInstance.h"
#include "platform/Utf8Text.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>

namespace calmora {

namespace {

// Sent by both signup and changePassword, so that a password change looks for the account where
// sign-up put it.
constexpr const char* kConnection = "Username-Password-Authentication";
constexpr const char* kScope = "openid profile email user_metadata offline_access";

// The static is set up once, even when several threads arrive together. A logger already
// registered under this name is used as it is, because spdlog throws when a name is registered
// twice.
std::shared_ptr<spdlog::logger> networkLogger()
{
    static const std::shared_ptr<spdlog::logger> logger = [] {
        if (auto existing = spdlog::get("network"))
            return existing;
        try {
            return spdlog::stdout_logger_mt("network");
        } catch (const spdlog::spdlog_ex&) {
            return spdlog::get("network"); // made by another thread meanwhile
        }
    }();
    return logger;
}

void printLines(const std::string& text)
{
    std::cout << text << std::flush;
}

// Reads a member as the Boolean false: JSON false, or the number 0 as loosely typed services send it.
bool isFalse(const nlohmann::json& object, const char* key)
{
    // A missing member does not count as false, and neither does null or text, so a rule is
    // reported as broken only when the reply says so outright.
    auto it = object.find(key);
    if (it == object.end())
        return false;
    if (it->is_boolean())
        return !it->get<bool>();
    return it->is_number() && it->get<double>() == 0;
}

// The broken-rule text of one rule or item: "verified" false and a known "code".
std::optional<std::string> brokenRuleText(const nlohmann::json& rule)
{
    if (!rule.is_object() || !isFalse(rule, "verified"))
        return std::nullopt;
    auto code = rule.find("code");
    if (code == rule.end() || !code->is_string())
        return std::nullopt;
    // A code outside the table gives nothing, which lets signupErrorFilter go on to the next rule.
    // With "verified" false, "numbers" gives its text; with "verified" true the code is not even
    // looked at.
    const auto& messages = ServerRequest::passwordPolicyMessages();
    auto found = messages.find(code->get<std::string>());
    if (found == messages.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// Leaves m_fixedSettings empty, which is what makes settings() load the files on each call.
ServerRequest::ServerRequest()
    : m_generalErrorString(platform::localizedText("Something wrong with network or server"))
{
    networkLogger();
}

ServerRequest::ServerRequest(ServiceSettings settings) : ServerRequest()
{
    m_fixedSettings = std::move(settings);
}

namespace {

// A static inside a function is made on first use, so the slot is ready even for code that runs
// while other globals are still being set up.
platform::SharedInstance<ServerRequest>& sharedClient()
{
    static platform::SharedInstance<ServerRequest> slot;
    return slot;
}

} // namespace

std::shared_ptr<ServerRequest> ServerRequest::shared()
{
    return sharedClient().getOrMake([] { return std::make_shared<ServerRequest>(); });
}

// A caller still holding the former client keeps it alive through its own pointer; only later
// calls of shared() see the change.
void ServerRequest::setShared(std::shared_ptr<ServerRequest> client)
{
    sharedClient().set(std::move(client));
}

ServiceSettings ServerRequest::settings() const
{
    return m_fixedSettings ? *m_fixedSettings : ServiceSettings::load();
}

namespace {

// A GET request to an address put together from a base and a path; one that does not parse fails
// before anything is sent.
HttpRequest requestTo(const std::string& base, const std::string& pathAndQuery)
{
    // The two parts are joined as they stand, so the path must bring its leading slash and the
    // base should not end in one.
    HttpRequest request;
    request.url = base + pathAndQuery;
    if (!isValidHttpUrl(request.url))
        throw Auth0Error::invalidInput();
    return request;
}

} // namespace

HttpRequest ServerRequest::webApiRequest(const std::string& pathAndQuery) const
{
    return requestTo(settings().webApiBase, pathAndQuery);
}

HttpRequest ServerRequest::identityRequest(const std::string& path) const
{
    return requestTo(settings().identityBase, path);
}

// --- reply readers -------------------------------------------------------------------------------

namespace {

// In bytes, 1 MiB or 1,048,576; a reply of exactly this size already counts as large.
constexpr std::size_t kLargeReply = 1024 * 1024;

} // namespace

// The reply is logged and printed before its status is judged, so a refusal leaves its trace even
// though the call then throws. A filter is consulted only for a refusal whose body is a JSON
// object.
ServerRequest::Dictionary ServerRequest::getJsonResponse(const HttpRequest& request,
                                                         const ErrorMessageFilter& filter)
{
    // Declared first, so it acts once the reply and everything made from it here are gone: the pages
    // of a reply of many MiB would otherwise stay with the process.
    struct ReturnLargeReplyMemory {
        // Stays 0 until a reply has arrived, so nothing is done when sending throws. The
        // destructor also runs when a later step throws.
        std::size_t size = 0;
        ~ReturnLargeReplyMemory()
        {
            if (size >= kLargeReply)
                platform::returnFreedMemory();
        }
    } returnMemory;
    HttpReply reply = sendHttpRequest(request);
    returnMemory.size = reply.body.size();
    if (reply.statusCode <= 0)
        throw Auth0Error::invalidResponse();
    // Bytes that are not UTF-8 are replaced by the word "failed", as the JSON library refuses to
    // write them out. The view points into reply.body, which must therefore stay unmoved and
    // unchanged until the last use of bodyText below.
    const std::string_view bodyText =
        platform::isValidUtf8(reply.body) ? std::string_view(reply.body) : std::string_view("failed");
    // A reply may be of any size; the printed line and the error take a bounded part of it, and only
    // that part is written out again. Before the parse, so that the two are not in memory together.
    const std::string shownBody = shownReplyExcerpt(bodyText);
    // Empty for anything but an object, a valid JSON array or number included; the steps below
    // tell the two cases apart by this alone.
    std::optional<Dictionary> dictionary;
    if (Dictionary parsed = platform::parseBoundedJson(reply.body); parsed.is_object())
        dictionary = std::move(parsed);
    auto logger = networkLogger();
    // The whole reply written out takes memory of its size again, and more: only where it is logged.
    if (dictionary && logger->should_log(spdlog::level::debug))
        logger->debug("{}", withSecretsShortened(dictionary->dump()));
    logger->debug("{}", shownBody);
    printLines(std::to_string(reply.statusCode) + "\n" + shownBody + "\n");

    if (reply.statusCode < 200 || reply.statusCode >= 300) {
        // Handled before the error texts, since "not modified" is no failure here: the caller gets
        // an object without members.
        if (reply.statusCode == 304)
            return Dictionary::object();
        std::string message;
        // For {"error":"invalid_grant"} loginErrorFilter gives "Wrong email or passwd."; without a
        // filter, or when it returns the empty text, defaultErrorMessage gives "invalid_grant".
        if (dictionary) {
            if (filter)
                message = filter(*dictionary);
            if (message.empty())
                message = defaultErrorMessage(dictionary);
        } else {
            message = platform::boundedExcerpt(bodyText);
        }
        throw Auth0Error::httpError(reply.statusCode, message);
    }
    if (!dictionary)
        throw Auth0Error::unexpected(platform::boundedExcerpt(bodyText));
    // The move has to be spelled out: the object sits inside the optional, so a plain return would
    // copy the whole tree.
    return std::move(*dictionary);
}

// The body is neither parsed nor checked for UTF-8, so this reader suits pictures and other binary
// data, and replies whose content does not matter.
std::string ServerRequest::getData(const HttpRequest& request)
{
    HttpReply reply = sendHttpRequest(request);
    if (reply.statusCode <= 0)
        throw Auth0Error::invalidResponse();
    if (reply.statusCode < 200 || reply.statusCode >= 300)
        throw Auth0Error::httpError(reply.statusCode);
    return std::move(reply.body);
}

std::string ServerRequest::defaultErrorMessage(const std::optional<Dictionary>& dictionary)
{
    if (!dictionary)
        return {};
    // The order decides, and members that are not text are passed over: an object under
    // "description" beside a text under "message" gives the latter. An empty text counts as found.
    for (const char* key : {"description", "error_description", "error", "message"}) {
        auto it = dictionary->find(key);
        if (it != dictionary->end() && it->is_string())
            return it->get<std::string>();
    }
    return "Unexpected error";
}

// --- identity service ----------------------------------------------------------------------------

const std::map<std::string, std::string>& ServerRequest::passwordPolicyMessages()
{
    static const std::map<std::string, std::string> messages = {
        {"lengthAtLeast", "Password too short. Please choose a password with at least 8 characters."},
        {"lowerCase", "Password is too weak. Should contains lower case letters"},
        {"upperCase", "Password is too weak. Should contains upper case letters"},
        {"numbers", "Password is too weak. Should contains numbers"},
        {"specialCharacters", "Password is too weak. Should contains special characters"},
    };
    return messages;
}

// Reports only the first broken rule. If the first rule is verified and the second has the items
// "lowerCase" (verified) and "numbers" (not verified), the result is the text for "numbers". The
// result is never empty, so getJsonResponse does not fall back to defaultErrorMessage.
std::string ServerRequest::signupErrorFilter(const Dictionary& reply)
{
    const std::string invalid = "Invalid sign up";
    auto description = reply.find("description");
    if (description == reply.end() || !description->is_object())
        return invalid;
    auto rules = description->find("rules");
    if (rules == description->end() || !isListOfObjects(*rules))
        return invalid;
    for (const auto& rule : *rules) {
        // The items go first, so a broken item is named in preference to the rule that holds it.
        auto items = rule.find("items");
        if (items != rule.end() && isListOfObjects(*items)) {
            for (const auto& item : *items)
                if (auto text = brokenRuleText(item))
                    return *text;
        }
        if (auto text = brokenRuleText(rule))
            return *text;
    }
    return invalid;
}

// Codes are compared exactly, and one not listed gives "Failed to login". As some text always
// comes back, the service's own description never reaches the error of a refused sign-in with an
// object body.
std::string ServerRequest::loginErrorFilter(const Dictionary& reply)
{
    auto error = reply.find("error");
    if (error == reply.end() || !error->is_string())
        return "Failed to login";
    const std::string code = error->get<std::string>();
    if (code == "invalid_user_passwd" || code == "invalid_grant")
        return "Wrong email or passwd.";
    if (code == "unauthorized")
        return "User is blocked";
    if (code == "password_leaked")
        return "This login has been blocked because your password has been leaked in another website. "
               "We\u2019ve sent you an email with instructions on how to unblock it.";
    if (code == "too_many_attempts" || code == "too_many_logins")
        return "Your account has been blocked after multiple consecutive login attempts. "
               "We've sent you an email with instructions on how to unlock it.";
    return "Failed to login";
}

// Returns true or throws, never false; a broken password rule arrives as the text of the thrown
// Auth0Error.
bool ServerRequest::signup(const std::string& firstName, const std::string& lastName,
                           const std::string& email, const std::string& password)
{
    const ServiceSettings service = settings();
    HttpRequest request = identityRequest("/dbconnections/signup");
    request.keepRedirectsInOrigin = true;
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.body = encodeJsonBody({{"client_id", service.clientId},
                                   {"email", email},
                                   {"password", password},
                                   {"connection", kConnection},
                                   {"given_name", firstName},
                                   {"family_name", lastName},
                                   {"name", firstName + " " + lastName}});
    Dictionary reply = getJsonResponse(request, signupErrorFilter);
    // getJsonResponse prints just an excerpt; this line shows the whole reply object.
    std::cout << withSecretsShortened(reply.dump()) << std::endl;
    return true;
}

// Two requests in a fixed order, as the second needs the token from the first. If the notice to
// the web API fails, its error is thrown and the caller gets no token, although the identity
// service has already issued one.
Auth0Token ServerRequest::login(const std::string& email, const std::string& password)
{
    const ServiceSettings service = settings();
    HttpRequest request = identityRequest("/oauth/token");
    request.keepRedirectsInOrigin = true;
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formUrlEncode({{"grant_type", "password"},
                                  {"username", email},
                                  {"password", password},
                                  {"audience", service.audience},
                                  {"scope", kScope},
                                  {"client_id", service.clientId},
                                  {"client_secret", service.clientSecret}});
    Auth0Token token = Auth0Token::fromJson(getJsonResponse(request, loginErrorFilter));

    // The web API learns about the new token before the sign-in counts as done.
    getData(requestTo(service.webApiBase, "/user/login/auth0/success?access_token=" + token.accessToken()));
    return token;
}

Auth0Token ServerRequest::refreshToken(const std::string& refreshToken)
{
    const ServiceSettings service = settings();
    HttpRequest request = identityRequest("/oauth/token");
    request.keepRedirectsInOrigin = true;
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formUrlEncode({{"grant_type", "refresh_token"},
                                  {"client_id", service.clientId},
                                  {"client_secret", service.clientSecret},
                                  {"refresh_token", refreshToken}});
    // No filter is given, so a refusal shows the service's own text: "error_description" when
    // present, before the bare "error" code. The token sent is passed along as the fallback for a
    // reply that brings no new one.
    return Auth0Token::fromJson(getJsonResponse(request), refreshToken);
}

Auth0UserInfo ServerRequest::fetchIdentityUserInfo(const Auth0Token& token)
{
    HttpRequest request = identityRequest("/userinfo");
    request.setHeader("Authorization", "Bearer " + token.accessToken());
    return Auth0UserInfo::fromJson(getJsonResponse(request));
}

bool ServerRequest::changePassword(const std::string& email)
{
    const ServiceSettings service = settings();
    HttpRequest request = identityRequest("/dbconnections/change_password");
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.body =
        encodeJsonBody({{"client_id", service.clientId}, {"email", email}, {"connection", kConnection}});
    // Any 2xx status is success and the reply text is dropped, so it need not be JSON. A refusal
    // throws with the status but without a message.
    getData(request);
    return true;
}

} // namespace calmora
