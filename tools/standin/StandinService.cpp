#include "StandinService.h"

#include "StandinStore.h"
#include "StandinText.h"

#include "platform/Base64.h"
#include "platform/DateFormats.h"
#include "platform/Utf8Text.h"
#include "values/Blocklist.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace calmora::standin {

using nlohmann::json;

namespace {

// Sign-up and password change refuse a body whose "connection" is not exactly this.
constexpr const char* kConnection = "Username-Password-Authentication";
// The eight bytes a PNG file begins with. None of them is zero, so the view made from the literal
// has its full length. Uploads are tested for this prefix only; the image itself is not decoded.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// The header name that carries the share upload's type past the HTTP library, between the
// pre-routing handler and the route in install().
constexpr const char* kSetAsideContentType = "X-Standin-Content-Type";

// The bytes of the first part of a multipart/form-data body that carries a file name, as a form server
// reads them: parts between "--boundary" lines, each with its header lines, a blank line and content
// that ends at CR LF before the next boundary line. Nothing for a body that is not such a form.
std::optional<std::string> multipartFilePart(const std::string& contentType, const std::string& body)
{
    // The match is exact, letter case and the single space included, and all that follows the
    // prefix is taken as the boundary. The size test refuses an empty boundary.
    static constexpr std::string_view kPrefix = "multipart/form-data; boundary=";
    if (!contentType.starts_with(kPrefix) || contentType.size() == kPrefix.size())
        return std::nullopt;
    // With "boundary=abc" the delimiter is "--abc", a part starts after "--abc" CR LF, and the
    // form closes with "--abc--".
    const std::string delimiter = "--" + contentType.substr(kPrefix.size());
    // Text before the first delimiter is skipped. From here on, at stands on the first dash of a
    // delimiter whenever the loop body starts.
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        std::size_t headersStart = at + delimiter.size();
        // headersStart is at most body.size(), a position compare() accepts, so a body that stops
        // right after the delimiter fails both tests below and yields nothing instead of throwing.
        if (body.compare(headersStart, 2, "--") == 0)
            return std::nullopt; // the closing delimiter: no file part
        if (body.compare(headersStart, 2, "\r\n") != 0)
            return std::nullopt;
        headersStart += 2;
        // The blank line is searched for from the first header line on, so a part cut off within
        // its headers yields nothing.
        const std::size_t headersEnd = body.find("\r\n\r\n", headersStart);
        if (headersEnd == std::string::npos)
            return std::nullopt;
        const std::size_t contentStart = headersEnd + 4;
        // The CR LF belongs to the delimiter and not to the content, so line ends inside the file
        // are kept. An empty file has the delimiter right at contentStart and gives an empty
        // string, which is not the same as nothing.
        const std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos)
            return std::nullopt;
        const std::string headers = body.substr(headersStart, headersEnd - headersStart);
        // Only a part with a quoted file name counts as a file; plain form fields are passed over.
        if (headers.find("filename=\"") != std::string::npos)
            return body.substr(contentStart, next - contentStart);
        // Steps over the CR LF so that at is again on the dashes of the next delimiter.
        at = next + 2;
    }
    // Reached only when the delimiter does not occur in the body at all; the loop itself ends by
    // returning.
    return std::nullopt;
}

// An answer that handle() sends in place of running a route, then forgets.
struct ScriptedReply {
    int status;
    std::string body;
    std::string contentType;
};

// dump() throws on text that is not valid UTF-8. Within a handler that exception ends in handle(),
// which answers 500.
void sendJson(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendMessage(httplib::Response& res, int status, const std::string& message)
{
    sendJson(res, status, json{{"message", message}});
}

// Accepts the text only if all of it is one decimal number that fits: "12" and "-3" pass, while
// "", "+12", " 12", "12a" and a number too large for long long give nothing.
std::optional<long long> parseInteger(const std::string& text)
{
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The false argument makes the parser return a discarded value rather than throw, so malformed
// text and valid JSON that is not an object, such as an array, both give nothing.
std::optional<json> parseObject(const std::string& text)
{
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// Uses find() so that a missing key is merely false. Handlers call this before they read a field
// as std::string, since that conversion throws on any other JSON type.
bool isText(const json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// A text that does not parse as an internet date-time is refused here, so code that follows may
// dereference a second parse of the same field.
bool isDate(const json& object, const char* key)
{
    return isText(object, key) &&
           platform::fromInternetDateTime(object.at(key).get<std::string>()).has_value();
}

// Refusals of the password rules, in the identity service's shape: the length rule, then the
// character-class rule with one item per class.
std::optional<json> passwordRuleFailures(const std::string& password)
{
    // Counts bytes, not letters: a character outside ASCII counts two or more times in UTF-8.
    bool longEnough = password.size() >= 8;
    // The tests take unsigned char because std::islower and its kin are undefined for negative
    // values, which a plain char may hold for bytes above 0x7f.
    bool lower =
        std::any_of(password.begin(), password.end(), [](unsigned char c) { return std::islower(c); });
    bool upper =
        std::any_of(password.begin(), password.end(), [](unsigned char c) { return std::isupper(c); });
    bool digits =
        std::any_of(password.begin(), password.end(), [](unsigned char c) { return std::isdigit(c); });
    // Printable ASCII other than letters, digits and the space. A space or a byte outside ASCII
    // counts for no class here.
    bool special = std::any_of(password.begin(), password.end(),
                               [](unsigned char c) { return c >= 0x21 && c < 0x7f && !std::isalnum(c); });
    // Each bool adds 0 or 1. "abcdefg1" has lower case and digits, 2 in all, and is refused;
    // "Abcdefg1" has 3 and passes.
    bool classes = (lower + upper + digits + special) >= 3;
    if (longEnough && classes)
        return std::nullopt;
    // All four classes are listed with their own result, passed or not, so a client can show which
    // ones are lacking.
    json items = json::array({
        {{"message", "lower case letters (a-z)"}, {"code", "lowerCase"}, {"verified", lower}},
        {{"message", "upper case letters (A-Z)"}, {"code", "upperCase"}, {"verified", upper}},
        {{"message", "numbers (i.e. 0-9)"}, {"code", "numbers"}, {"verified", digits}},
        {{"message", "special characters (e.g. !@#$%^&*)"},
         {"code", "specialCharacters"},
         {"verified", special}},
    });
    // "format" holds the numbers for the %d marks of "message" in order: 8 for the length, then 3
    // and 4 for the classes.
    json rules = json::array({
        {{"message", "At least %d characters in length"},
         {"format", {8}},
         {"code", "lengthAtLeast"},
         {"verified", longEnough}},
        {{"message", "Contain at least %d of the following %d types of characters:"},
         {"format", {3, 4}},
         {"code", "containsAtLeast"},
         {"items", items},
         {"verified", classes}},
    });
    // The overall "verified" is a plain false because a password that meets both rules has already
    // returned above.
    return json{
        {"name", "PasswordStrengthError"},
        {"message", "Password is too weak"},
        {"code", "invalid_password"},
        {"description", {{"rules", rules}, {"verified", false}}},
        {"policy", "* At least 8 characters in length\n* Contain at least 3 of the following 4 types"},
        {"statusCode", 400}};
}

} // namespace

// Header names are compared without regard to ASCII letter case, as HTTP has them. If a name
// occurs more than once, the first one met is returned.
std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    auto sameLetters = [](const std::string& a, const std::string& b) {
        return calmora::platform::equalsIgnoringAsciiCase(a, b);
    };
    for (const auto& [key, value] : headers)
        if (sameLetters(key, name))
            return value;
    return std::nullopt;
}

// The state shared by the two servers and the calling thread. The mutex guards recorded and
// scripted, which handle() changes on server threads while scriptReply(), requests() and
// clearRequests() use them from outside.
struct StandinService::Servers {
    httplib::Server web;
    httplib::Server identity;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> recorded;
    // Keyed by method and path, one reply at most for each pair.
    std::map<std::pair<std::string, std::string>, ScriptedReply> scripted;
    // Holds a Routes, a type defined further down; a shared_ptr<void> made from a
    // shared_ptr<Routes> still destroys it as a Routes.
    std::shared_ptr<void> routes; // the handlers' owner, alive as long as the servers
};

namespace {

// Holds references only, so the service, its servers and the store must outlive it. The HTTP
// library may run handlers on several threads at once, so what belongs to one request stays in
// local variables and never in members.
class Routes {
public:
    Routes(StandinService& service, StandinService::Servers& servers, StandinStore& store)
        : m_service(service), m_servers(servers), m_store(store)
    {
    }

    // Must run once, before the servers listen. A pattern has to match the whole path, so
    // "/schedules" does not take "/schedules/x"; the group ([^/]+) takes one path segment, which
    // the handler reads as req.matches[1].
    void install()
    {
        auto& identity = m_servers.identity;
        identity.Post("/dbconnections/signup", wrap("identity", &Routes::signup));
        identity.Post("/oauth/token", wrap("identity", &Routes::token));
        identity.Get("/userinfo", wrap("identity", &Routes::userInfo));
        identity.Post("/dbconnections/change_password", wrap("identity", &Routes::changePassword));

        auto& web = m_servers.web;
        web.Get("/user/login/auth0/success", wrap("web", &Routes::loginSuccess));
        web.Post("/user/uploadAvatar", wrap("web", &Routes::uploadAvatar));
        web.Get(R"(/user/avatar/([^/]+))", wrap("web", &Routes::avatar));
        web.Get("/user/info", wrap("web", &Routes::webUserInfo));
        web.Get("/sessions", wrap("web", &Routes::fetchSessions));
        web.Post("/sessions", wrap("web", &Routes::uploadSession));
        web.Get("/streak/rank", wrap("web", &Routes::streakRank));
        web.Get("/schedules", wrap("web", &Routes::fetchSchedules));
        web.Post("/schedules", wrap("web", &Routes::createSchedule));
        web.Post(R"(/schedules/([^/]+))", wrap("web", &Routes::updateSchedule));
        web.Delete(R"(/schedules/([^/]+))", wrap("web", &Routes::deleteSchedule));
        web.Get("/blocklists", wrap("web", &Routes::fetchBlocklists));
        web.Post("/blocklists", wrap("web", &Routes::uploadBlocklist));
        web.Delete("/blocklistsreset", wrap("web", &Routes::resetBlocklists));
        web.Get("/config", wrap("web", &Routes::config));
        web.Get("/config/fetch", wrap("web", &Routes::configFetch));
        // The share upload is recorded byte for byte: the HTTP library would take a multipart body apart
        // before any route saw it, so its type is set aside before routing and put back for the route,
        // which reads the parts itself.
        web.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            // Other requests keep their type, so the HTTP library treats their bodies as usual.
            if (req.method == "POST" && req.path == "/user/share") {
                // The request object is the server's own, not a constant; only its headers change here.
                auto& headers = const_cast<httplib::Headers&>(req.headers);
                if (auto it = headers.find("Content-Type"); it != headers.end()) {
                    // Copied first, because erasing the entry destroys the string that it->second
                    // refers to.
                    std::string type = it->second;
                    headers.erase(it);
                    headers.emplace(kSetAsideContentType, type);
                }
            }
            // Unhandled lets the normal routing go on; Handled would end the request here without
            // a route.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        web.Post("/user/share", [this](const httplib::Request& req, httplib::Response& res) {
            // The request is const, so the type is put back on a copy. That copy goes to handle()
            // directly instead of through wrap(), so both the record and share() see an ordinary
            // Content-Type header.
            httplib::Request copy = req;
            if (auto it = copy.headers.find(kSetAsideContentType); it != copy.headers.end()) {
                std::string type = it->second;
                copy.headers.erase(it);
                copy.headers.emplace("Content-Type", type);
            }
            handle("web", copy, res, &Routes::share);
        });
        web.Get(R"(/user/shares/([^/]+))", wrap("web", &Routes::sharedImage));
        web.Get("/user/createShare", wrap("web", &Routes::createSharePage));
        web.Get("/user/login/wechat/callback", wrap("web", &Routes::wechatCallback));
        web.Get("/blocked.html", wrap("web", &Routes::blockedPage));

        // Last, so every other route matches first: unknown addresses still reach scripted replies.
        for (auto [server, name] : {std::pair{&web, "web"}, std::pair{&identity, "identity"}}) {
            // Only these three methods get a catch-all. A method without any route, such as PUT,
            // does not reach handle(), so it is neither recorded nor open to a scripted reply.
            server->Get(".*", wrap(name, &Routes::notFound));
            server->Post(".*", wrap(name, &Routes::notFound));
            server->Delete(".*", wrap(name, &Routes::notFound));
        }
    }

private:
    using Handler = void (Routes::*)(const httplib::Request&, httplib::Response&);

    // Turns a member function into the callable the HTTP library wants. The callable keeps the
    // bare this pointer and the service pointer, so the Routes object must live as long as the
    // servers, and service should be a string literal.
    std::function<void(const httplib::Request&, httplib::Response&)> wrap(const char* service,
                                                                          Handler handler)
    {
        return [this, service, handler](const httplib::Request& req, httplib::Response& res) {
            handle(service, req, res, handler);
        };
    }

    // The one way into all the handlers. Recording comes first, so a request shows up in
    // requests() even when it is then refused, answered by a script or ends in an exception.
    void handle(const char* service, const httplib::Request& req, httplib::Response& res, Handler handler)
    {
        std::optional<ScriptedReply> scripted;
        {
            // The lock covers only the shared lists and is released before the reply or the
            // handler, so a slow handler does not hold up the other requests or a caller of
            // requests().
            std::lock_guard lock(m_servers.mutex);
            // path is the address without its query string, target the address as sent, query
            // included.
            RecordedRequest recorded{service, req.method, req.path,       req.target,
                                     {},      req.body,   req.remote_port};
            for (const auto& [name, value] : req.headers)
                recorded.headers.emplace(name, value);
            m_servers.recorded.push_back(std::move(recorded));
            // The key names no server, so a script is taken by whichever of the two first receives
            // that method and path. The query string plays no part in the match.
            auto it = m_servers.scripted.find({req.method, req.path});
            if (it != m_servers.scripted.end()) {
                scripted = it->second;
                // Removed under the same lock that found it, so two requests arriving together
                // cannot both take one scripted reply.
                m_servers.scripted.erase(it);
            }
        }
        // A scripted reply goes out before any token or body check and leaves the store untouched.
        if (scripted) {
            res.status = scripted->status;
            res.set_content(scripted->body, scripted->contentType);
            return;
        }
        // Turns a failure inside a handler, such as a JSON conversion error, into a 500 with a
        // JSON message.
        try {
            (this->*handler)(req, res);
        } catch (const std::exception& error) {
            sendMessage(res, 500, error.what());
        }
    }

    // Without a secret only the id is compared, as sign-up and password change need. The token
    // route passes a string even when the field is missing, so there the secret is compared too.
    bool clientMatches(const std::string& clientId,
                       const std::optional<std::string>& secret = std::nullopt) const
    {
        const auto& options = m_service.options();
        return clientId == options.clientId && (!secret || *secret == options.clientSecret);
    }

    // Stores the token before returning it, so it can be used as soon as the client has it. The
    // lifetime is counted in seconds and the store is given milliseconds: 3600 becomes an expiry
    // 3,600,000 ms from now.
    std::string newAccessToken(const std::string& userId)
    {
        std::string token = randomHex(24);
        long long expiresAt = nowMillis() + m_service.options().accessTokenLifetime.count() * 1000;
        m_store.addToken(token, "access", userId, expiresAt);
        return token;
    }

    // The signed-in user of a web API request: the access token itself, no scheme word, in "Authorization".
    std::optional<std::string> webUser(const httplib::Request& req, httplib::Response& res)
    {
        // When this gives nothing the 401 has already been written, so callers return at once and
        // leave the response alone.
        auto user = m_store.userForToken(req.get_header_value("Authorization"), "access", nowMillis());
        if (!user)
            sendMessage(res, 401, "Invalid token");
        return user;
    }

    // A 304 when the collection has not changed since If-Modified-Since. A change within the header's
    // second counts as newer, so a change is never hidden by the header's whole-second precision.
    bool notModified(const httplib::Request& req, httplib::Response& res, const std::string& userId,
                     const std::string& collection)
    {
        // A missing or unreadable header means a full reply. When this method returns true the 304
        // is already set and the caller must add nothing.
        if (!req.has_header("If-Modified-Since"))
            return false;
        auto since = parseHttpDate(req.get_header_value("If-Modified-Since"));
        if (!since)
            return false;
        // The parsed date counts whole seconds, the store's times are milliseconds.
        long long sinceMillis = since->time_since_epoch().count() * 1000;
        // With a header of second 10, that is 10000 ms, a change at 10500 or at exactly 10000 gets
        // the full reply, and one at 9900 gets the 304.
        if (m_store.modified(userId, collection) >= sinceMillis)
            return false;
        res.status = 304;
        return true;
    }

    // Identity service.

    void signup(const httplib::Request& req, httplib::Response& res)
    {
        // The checks run in a fixed order, each with its own error: fields, client and connection,
        // password rules, and last the address. A weak password for a taken address is therefore
        // reported as weak.
        auto body = parseObject(req.body);
        if (!body || !isText(*body, "client_id") || !isText(*body, "email") || !isText(*body, "password") ||
            !isText(*body, "connection")) {
            sendJson(res, 400,
                     {{"name", "BadRequestError"},
                      {"code", "invalid_body"},
                      {"description", "Missing or invalid fields"},
                      {"statusCode", 400}});
            return;
        }
        // The fields are known to be text by now, so the conversion to std::string cannot throw
        // here.
        if (!clientMatches((*body)["client_id"]) || (*body)["connection"] != kConnection) {
            sendJson(res, 400,
                     {{"error", "invalid_client"}, {"error_description", "Unknown client or connection"}});
            return;
        }
        std::string email = (*body)["email"];
        std::string password = (*body)["password"];
        if (auto failures = passwordRuleFailures(password)) {
            sendJson(res, 400, *failures);
            return;
        }
        // Names are optional: a field that is missing or not text reads as empty.
        auto text = [&](const char* key) {
            return isText(*body, key) ? (*body)[key].get<std::string>() : "";
        };
        try {
            std::string id = m_service.createUser(email, password, text("given_name"), text("family_name"));
            // "_id" is the part after the bar: "auth0|ab12" gives "ab12". An id without a bar
            // would be sent whole, because npos + 1 wraps to 0.
            sendJson(res, 200,
                     {{"_id", id.substr(id.find('|') + 1)},
                      {"email", email},
                      {"email_verified", false},
                      {"given_name", text("given_name")},
                      {"family_name", text("family_name")},
                      {"name", text("name")}});
        } catch (const std::runtime_error&) {
            // createUser() throws std::runtime_error for an address already taken. JSON errors are
            // of another type, so they pass on to handle() and become a 500.
            sendJson(res, 400,
                     {{"name", "BadRequestError"},
                      {"code", "invalid_signup"},
                      {"description", "Invalid sign up"},
                      {"statusCode", 400}});
        }
    }

    // Serves two grants after a common check of the form and the client: "password" signs in by
    // address and password, "refresh_token" trades a stored refresh token for a new access token.
    void token(const httplib::Request& req, httplib::Response& res)
    {
        auto form = parseForm(req.body);
        // The type must be exactly this text, so one with a charset added is refused.
        if (req.get_header_value("Content-Type") != "application/x-www-form-urlencoded" || !form) {
            sendJson(res, 400, {{"error", "invalid_request"}, {"error_description", "Expected a form body"}});
            return;
        }
        // A missing field reads as an empty string, which lets the checks below treat missing and
        // wrong alike.
        auto field = [&](const char* name) {
            auto it = form->find(name);
            return it == form->end() ? std::string() : it->second;
        };
        if (!clientMatches(field("client_id"), field("client_secret"))) {
            sendJson(res, 401, {{"error", "access_denied"}, {"error_description", "Unauthorized"}});
            return;
        }
        std::string grant = field("grant_type");
        if (grant == "password") {
            // Looked at before the password, so a wrong audience is reported even when the
            // credentials are wrong as well. The refresh grant does not look at it.
            if (field("audience") != m_service.options().audience) {
                sendJson(res, 403,
                         {{"error", "access_denied"},
                          {"error_description", "Service not found: " + field("audience")}});
                return;
            }
            auto user = m_store.userByEmail(field("username"));
            if (!user || !passwordMatches(field("password"), user->passwordHash)) {
                // An unknown address and a wrong password get the same reply.
                sendJson(res, 403,
                         {{"error", "invalid_grant"}, {"error_description", "Wrong email or password."}});
                return;
            }
            std::string scope = field("scope");
            json reply = {{"access_token", newAccessToken(user->id)},
                          {"scope", scope},
                          {"expires_in", m_service.options().accessTokenLifetime.count()},
                          {"token_type", "Bearer"}};
            // Scopes are looked for as substrings of the scope field. A client that did not ask
            // for offline_access gets no refresh token and has to sign in again later.
            if (scope.find("offline_access") != std::string::npos) {
                std::string refresh = randomHex(24);
                // Refresh tokens are stored with 0 in the place where access tokens have their
                // expiry time, here and in issueTokens().
                m_store.addToken(refresh, "refresh", user->id, 0);
                reply["refresh_token"] = refresh;
            }
            // Made-up text in three parts divided by dots, like a JWT, but with no claims to
            // decode; it is not stored either.
            if (scope.find("openid") != std::string::npos)
                reply["id_token"] = "standin." + randomHex(16) + ".idtoken";
            sendJson(res, 200, reply);
        } else if (grant == "refresh_token") {
            // The refresh token is only looked up, so this route leaves it in place for the next
            // refresh. The scope in the reply is a fixed text, not the one asked for at sign-in.
            auto userId = m_store.userForToken(field("refresh_token"), "refresh", nowMillis());
            if (!userId) {
                sendJson(
                    res, 403,
                    {{"error", "invalid_grant"}, {"error_description", "Unknown or invalid refresh token."}});
                return;
            }
            // As the real service does, the refresh grant hands out no new refresh token.
            sendJson(res, 200,
                     {{"access_token", newAccessToken(*userId)},
                      {"id_token", "standin." + randomHex(16) + ".idtoken"},
                      {"scope", "openid profile email user_metadata offline_access"},
                      {"expires_in", m_service.options().accessTokenLifetime.count()},
                      {"token_type", "Bearer"}});
        } else {
            sendJson(res, 403,
                     {{"error", "unsupported_grant_type"},
                      {"error_description", "Unsupported grant type: " + grant}});
        }
    }

    // Unlike webUser(), this route wants the scheme word "Bearer " before the token, spelled
    // exactly so.
    void userInfo(const httplib::Request& req, httplib::Response& res)
    {
        std::string authorization = req.get_header_value("Authorization");
        constexpr std::string_view scheme = "Bearer ";
        std::optional<std::string> userId;
        if (authorization.starts_with(scheme))
            userId = m_store.userForToken(authorization.substr(scheme.size()), "access", nowMillis());
        // A token whose user cannot be found is answered like a bad token.
        auto user = userId ? m_store.userById(*userId) : std::nullopt;
        if (!user) {
            res.status = 401;
            res.set_content("Unauthorized", "text/plain");
            return;
        }
        json reply = {{"sub", user->id},
                      {"email", user->email},
                      {"email_verified", false},
                      {"nickname", user->nickname},
                      {"name", user->givenName + " " + user->familyName}};
        // Empty values are left out of the reply, so a client sees a missing key rather than an
        // empty text.
        if (!user->givenName.empty())
            reply["given_name"] = user->givenName;
        if (!user->familyName.empty())
            reply["family_name"] = user->familyName;
        if (!user->pictureUrl.empty())
            reply["picture"] = user->pictureUrl;
        sendJson(res, 200, reply);
    }

    void changePassword(const httplib::Request& req, httplib::Response& res)
    {
        auto body = parseObject(req.body);
        // The order matters: the type tests come first and || stops at the first failure, so the
        // fields are read only once they are known to be text.
        if (!body || !isText(*body, "client_id") || !isText(*body, "email") || !isText(*body, "connection") ||
            !clientMatches((*body)["client_id"]) || (*body)["connection"] != kConnection) {
            sendJson(res, 400,
                     {{"error", "invalid_request"}, {"error_description", "Missing or invalid fields"}});
            return;
        }
        // Known address or not, the answer is the same, so the route tells nobody who has an account.
        res.status = 200;
        // Only the text says that a mail went out; nothing is sent and the stored password stays
        // as it is.
        res.set_content("We've just sent you an email to reset your password.", "text/plain");
    }

    // Web API.

    void loginSuccess(const httplib::Request& req, httplib::Response& res)
    {
        // Here the token comes in the query string, not in the Authorization header, so webUser()
        // does not serve.
        if (!m_store.userForToken(req.get_param_value("access_token"), "access", nowMillis())) {
            sendMessage(res, 401, "Invalid token");
            return;
        }
        sendJson(res, 200, json::object());
    }

    void uploadAvatar(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        auto body = parseObject(req.body);
        // A body that is no object, a missing or non-text avatar and bad base64 all leave png
        // empty and end in the one 400 below.
        auto png = body && isText(*body, "avatar")
                       ? platform::base64Decode((*body)["avatar"].get<std::string>())
                       : std::nullopt;
        if (req.get_header_value("Content-Type") != "application/json" || !png ||
            !png->starts_with(kPngSignature)) {
            sendMessage(res, 400, "avatar must be a PNG image in base64");
            return;
        }
        // A new random name for each upload gives the picture a new address, so a client that
        // caches by address fetches the new picture and not the old one.
        std::string file = randomHex(8) + ".png";
        std::string url = m_service.webBase() + "/user/avatar/" + file;
        m_store.setPicture(*userId, url, file, *png);
        sendJson(res, 200, {{"pictureUrl", url}});
    }

    void avatar(const httplib::Request& req, httplib::Response& res)
    {
        // Asks for a valid access token, whoever it belongs to; shared images, by contrast, are
        // served without one.
        if (!webUser(req, res))
            return;
        auto png = m_store.picture(req.matches[1]);
        if (!png) {
            sendMessage(res, 404, "No such picture");
            return;
        }
        res.set_content(*png, "image/png");
    }

    void webUserInfo(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        auto user = m_store.userById(*userId);
        // A user the store does not find gives empty texts with a 200, not an error.
        sendJson(res, 200,
                 {{"pictureUrl", user ? user->pictureUrl : ""}, {"nickname", user ? user->nickname : ""}});
    }

    // The query is checked before the 304 test, so a bad parameter gets a 400 even when nothing
    // has changed.
    void fetchSessions(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        std::optional<long long> before;
        long long pageSize = 100;
        // The assignment inside the condition is meant: before gets the parsed value, and the 400
        // follows only when the parameter is there but is not a number. Without the parameter it
        // stays empty.
        if (req.has_param("before") && !(before = parseInteger(req.get_param_value("before")))) {
            sendMessage(res, 400, "before must be whole seconds");
            return;
        }
        if (req.has_param("page_size")) {
            auto size = parseInteger(req.get_param_value("page_size"));
            if (!size || *size < 1) {
                sendMessage(res, 400, "page_size must be a positive number");
                return;
            }
            // Larger requests are cut, not refused: 5000 becomes 1000. The cap also makes the
            // later cast to int exact.
            pageSize = std::min<long long>(*size, 1000);
        }
        // The time compared is that of the user's whole session collection, whatever page was
        // asked for.
        if (notModified(req, res, *userId, "sessions"))
            return;
        json sessions = json::array();
        // The store keeps the JSON text of each upload, so it is parsed again here to nest as an
        // object instead of a quoted string.
        for (const auto& body : m_store.sessions(*userId, before, static_cast<int>(pageSize)))
            sessions.push_back(json::parse(body));
        sendJson(res, 200, {{"sessions", sessions}});
    }

    void uploadSession(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        auto body = parseObject(req.body);
        // The && chain reads a field's value only after its type is known. An empty sessionId is
        // refused because the id is what tells a repeated upload from a new one.
        bool valid = body && isText(*body, "sessionId") && !(*body)["sessionId"].get<std::string>().empty() &&
                     isText(*body, "mode") && isDate(*body, "startTime") && isDate(*body, "endTime") &&
                     isDate(*body, "actualStartTime") && isDate(*body, "actualEndTime");
        if (!valid) {
            sendMessage(res, 400, "Invalid session");
            return;
        }
        // isDate() has parsed this same text above, so start holds a value.
        auto start = platform::fromInternetDateTime((*body)["startTime"].get<std::string>());
        long long startMillis =
            std::chrono::duration_cast<std::chrono::milliseconds>(start->time_since_epoch()).count();
        std::string sessionId = (*body)["sessionId"];
        // Uploads are idempotent: a session id already stored keeps its first copy.
        if (m_store.addSession(*userId, sessionId, startMillis, body->dump()))
            m_store.touch(*userId, "sessions");
        // A repeated upload gets the same reply as the first but does not touch the collection, so
        // clients still get their 304 afterwards.
        sendJson(res, 200, {{"sessionId", sessionId}});
    }

    void streakRank(const httplib::Request& req, httplib::Response& res)
    {
        // No token is asked for. A missing parameter reads as an empty string, which
        // parseInteger() refuses, so both are required.
        auto days = parseInteger(req.get_param_value("days"));
        auto seconds = parseInteger(req.get_param_value("seconds"));
        if (!days || !seconds || *days < 0 || *seconds < 0) {
            sendMessage(res, 400, "days and seconds must be whole numbers");
            return;
        }
        // A made-up but monotonic ranking: longer streaks and more focus rank higher.
        long long rank = std::min<long long>(99, *days * 5 + *seconds / 3600);
        // 7 days and 7200 seconds give 7 * 5 + 2 = 37. 20 days alone give 100, which is held to
        // 99.
        sendJson(res, 200, {{"rank", rank}});
    }

    void fetchSchedules(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        // notModified() runs only when there is a user to ask about. Either way out has already
        // set the reply, 401 or 304.
        if (!userId || notModified(req, res, *userId, "schedules"))
            return;
        json schedules = json::array();
        for (const auto& body : m_store.schedules(*userId))
            schedules.push_back(json::parse(body));
        sendJson(res, 200, {{"schedules", schedules}});
    }

    // Writes the 400 itself when it returns nothing. It checks that fields are there and of the
    // right type, not that the start lies before the end. Fields it does not know are kept, since
    // callers store the whole body.
    std::optional<json> validSchedule(const httplib::Request& req, httplib::Response& res)
    {
        auto body = parseObject(req.body);
        // contains() comes before the read of "recurring" because indexing a missing key in a JSON
        // object that is not const would insert a null.
        if (!body || !isText(*body, "scheduleId") || !isText(*body, "mode") || !isDate(*body, "startTime") ||
            !isDate(*body, "endTime") || !isDate(*body, "updateTime") || !body->contains("recurring") ||
            !(*body)["recurring"].is_boolean()) {
            sendMessage(res, 400, "Invalid schedule");
            return std::nullopt;
        }
        return body;
    }

    void createSchedule(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        auto body = validSchedule(req, res);
        if (!body)
            return;
        std::string uuid = (*body)["scheduleId"];
        m_store.putSchedule(*userId, uuid, body->dump());
        // Moves the time that notModified() compares. Without it a client sending
        // If-Modified-Since would go on getting 304 and miss the change.
        m_store.touch(*userId, "schedules");
        sendJson(res, 200, {{"scheduleId", uuid}});
    }

    void updateSchedule(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        auto body = validSchedule(req, res);
        if (!body)
            return;
        std::string uuid = req.matches[1];
        // The id in the body must be the one in the address; otherwise the stored text and the key
        // it is stored under would disagree.
        if ((*body)["scheduleId"] != uuid) {
            sendMessage(res, 400, "scheduleId does not match the address");
            return;
        }
        // An update does not create: an unknown id is a 404 and leaves both the store and the
        // modification time alone.
        if (!m_store.hasSchedule(*userId, uuid)) {
            sendMessage(res, 404, "Schedule not found");
            return;
        }
        m_store.putSchedule(*userId, uuid, body->dump());
        m_store.touch(*userId, "schedules");
        sendJson(res, 200, {{"scheduleId", uuid}});
    }

    void deleteSchedule(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        // Deleting a schedule that is not there is a 404 and does not count as a change, so the
        // touch below is skipped.
        if (!m_store.deleteSchedule(*userId, req.matches[1])) {
            sendMessage(res, 404, "Schedule not found");
            return;
        }
        m_store.touch(*userId, "schedules");
        sendJson(res, 200, json::object());
    }

    void fetchBlocklists(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId || notModified(req, res, *userId, "blocklists"))
            return;
        json blocklists = json::array();
        for (const auto& entry : m_store.blocklists(*userId))
            blocklists.push_back(json::parse(entry));
        sendJson(res, 200, {{"blocklists", blocklists}});
    }

    // The "body" field is a JSON object in base64 inside the JSON request, so the upload is
    // unpacked in stages: outer object, base64, inner object, and last the reading as a Blocklist.
    void uploadBlocklist(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        auto body = parseObject(req.body);
        bool valid = body && isText(*body, "uuid") && isText(*body, "name") && isText(*body, "body") &&
                     isDate(*body, "updateTime");
        // Each stage runs only if the one before gave a value, so a failure at any of them leaves
        // dictionary empty and leads to the same 400.
        auto decoded = valid ? platform::base64Decode((*body)["body"].get<std::string>()) : std::nullopt;
        const auto dictionary = decoded ? parseObject(*decoded) : std::nullopt;
        if (!dictionary) {
            sendMessage(res, 400, "Invalid blocklist");
            return;
        }
        // A body every client can read back, as the web API keeps it: one that is no blocklist would
        // make every later download of the user's blocklists fail.
        std::string problem;
        if (!Blocklist::fromJson(*dictionary, &problem)) {
            sendMessage(res, 400, "Invalid blocklist: its body " + problem);
            return;
        }
        // Built from the four known fields, so anything extra in the request is dropped, unlike
        // sessions and schedules, which are stored whole. "body" stays in base64 as it was sent.
        json entry = {{"uuid", (*body)["uuid"]},
                      {"name", (*body)["name"]},
                      {"body", (*body)["body"]},
                      {"updateTime", (*body)["updateTime"]}};
        m_store.putBlocklist(*userId, (*body)["uuid"], entry.dump());
        m_store.touch(*userId, "blocklists");
        sendJson(res, 200, {{"uuid", (*body)["uuid"]}});
    }

    void resetBlocklists(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        // No check for an empty collection: resetting one is a 200 as well and still moves the
        // modification time.
        m_store.clearBlocklists(*userId);
        m_store.touch(*userId, "blocklists");
        sendJson(res, 200, json::object());
    }

    void config(const httplib::Request&, httplib::Response& res)
    {
        // Starts as an empty object so that a store without resources answers {} and not null. No
        // token is asked for here or in configFetch().
        json versions = json::object();
        for (const auto& [name, version] : m_store.resourceVersions())
            versions[name] = version;
        sendJson(res, 200, versions);
    }

    void configFetch(const httplib::Request& req, httplib::Response& res)
    {
        auto bytes = m_store.resource(req.get_param_value("name"));
        if (!bytes) {
            sendMessage(res, 404, "No such resource");
            return;
        }
        // Sent as stored, without parsing, so the client gets exactly the bytes given to
        // putResource().
        res.set_content(*bytes, "application/json");
    }

    void share(const httplib::Request& req, httplib::Response& res)
    {
        auto userId = webUser(req, res);
        if (!userId)
            return;
        // Content-Type is the one put back by the route in install(); without that step this would
        // find no boundary and refuse the upload.
        const auto png = multipartFilePart(req.get_header_value("Content-Type"), req.body);
        if (!png || !png->starts_with(kPngSignature)) {
            sendMessage(res, 400, "Expected a multipart body with a PNG file part");
            return;
        }
        std::string id = m_store.addShare(*userId, *png);
        // The ".png" is added to the address only; the store knows the share by its bare id, and
        // sharedImage() takes the ending off again.
        sendJson(res, 200, {{"url", m_service.webBase() + "/user/shares/" + id + ".png"}});
    }

    void sharedImage(const httplib::Request& req, httplib::Response& res)
    {
        std::string name = req.matches[1];
        // "ab12.png" is looked up as "ab12". A name without the ending is a 404 without asking the
        // store.
        auto png = name.ends_with(".png") ? m_store.share(name.substr(0, name.size() - 4)) : std::nullopt;
        if (!png) {
            sendMessage(res, 404, "No such share");
            return;
        }
        res.set_content(*png, "image/png");
    }

    void createSharePage(const httplib::Request& req, httplib::Response& res)
    {
        std::string name = req.get_param_value("name");
        // The name goes into the page's markup without escaping, so only ASCII letters, digits,
        // dot, dash and underscore are let through; a quote or angle bracket would break out of
        // the src attribute.
        bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-' || c == '_';
        });
        // A name with any other character is emptied, not refused: the page still comes with a
        // 200, but its image address then has no file name.
        if (!plain)
            name.clear();
        std::string page = "<!DOCTYPE html><html><body><h1>Shared streak</h1><img src=\"/user/shares/" +
                           name + "\"></body></html>";
        res.set_content(page, "text/html");
    }

    void wechatCallback(const httplib::Request&, httplib::Response& res)
    {
        res.status = 501;
        res.set_content("<!DOCTYPE html><html><body>QR sign-in is not offered by the stand-in.</body></html>",
                        "text/html");
    }

    void notFound(const httplib::Request&, httplib::Response& res) { sendMessage(res, 404, "Not found"); }

    void blockedPage(const httplib::Request&, httplib::Response& res)
    {
        res.set_content("<!DOCTYPE html><html><body><h1>This site is blocked during your focus session"
                        "</h1></body></html>",
                        "text/html");
    }

    StandinService& m_service;
    StandinService::Servers& m_servers;
    StandinStore& m_store;
};

} // namespace

// The store is opened from m_options.dataFile, so m_options must be declared before m_store in the
// class: members are initialised in that order. No port is opened until start().
StandinService::StandinService(StandinOptions options)
    : m_options(std::move(options)), m_store(std::make_shared<StandinStore>(m_options.dataFile)),
      m_servers(std::make_unique<Servers>())
{
}

// The threads have to be joined before their members go, since destroying a joinable std::thread
// ends the program.
StandinService::~StandinService()
{
    stop();
}

// Returns only when both servers accept requests, and throws std::runtime_error if a port cannot
// be had.
void StandinService::start()
{
    auto routes = std::make_shared<Routes>(*this, *m_servers, *m_store);
    routes->install();
    // The handlers point to this object without owning it, so it is kept with the servers and not
    // left to the local variable.
    m_servers->routes = routes;
    auto bind = [](httplib::Server& server, int port) {
        // The HTTP library's default options share a port with any other listener on it
        // (SO_REUSEPORT), which would split requests between two stand-ins and their data.
        server.set_socket_options([](socket_t socket) {
            int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Brings two conventions together: for port 0 the library picks a free port and returns
        // it, while for a fixed port it only reports success, which becomes the port itself or -1.
        int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        if (bound <= 0)
            throw std::runtime_error("stand-in: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                     ": the port is taken (is another stand-in running?)");
        return bound;
    };
    // A client may send a whole run of requests over one connection, as the synchroniser does.
    // Replies go out at once: without TCP_NODELAY the body of a reply on a kept connection waits for the
    // client's delayed acknowledgement of its header, some 40 ms a request.
    for (httplib::Server* server : {&m_servers->web, &m_servers->identity}) {
        server->set_keep_alive_max_count(100000);
        server->set_tcp_nodelay(true);
    }
    // Both ports are bound before either thread starts, so a taken port throws while there is no
    // thread to stop.
    m_webPort = bind(m_servers->web, m_options.webPort);
    m_identityPort = bind(m_servers->identity, m_options.identityPort);
    // listen_after_bind() blocks until the server is stopped, which is why each server has a
    // thread of its own.
    m_webThread = std::thread([this] { m_servers->web.listen_after_bind(); });
    m_identityThread = std::thread([this] { m_servers->identity.listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs, so wait for both loops.
    while (!m_servers->web.is_running() || !m_servers->identity.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// May be called more than once, and also when start() was not called or threw: a thread that was
// not started or is already joined is not joinable and is passed over.
void StandinService::stop()
{
    if (!m_servers)
        return;
    // Both servers are told to stop before either join, because a join waits for a loop that ends
    // only after its server's stop().
    m_servers->web.stop();
    m_servers->identity.stop();
    if (m_webThread.joinable())
        m_webThread.join();
    if (m_identityThread.joinable())
        m_identityThread.join();
}

// The port is the one start() bound, which matters when the options ask for port 0; before start()
// the address is of no use.
std::string StandinService::webBase() const
{
    return "http://127.0.0.1:" + std::to_string(m_webPort);
}
std::string StandinService::identityBase() const
{
    return "http://127.0.0.1:" + std::to_string(m_identityPort);
}

// Gives a client all it needs to reach this service. Call it after start(), since it holds the
// bound ports.
std::string StandinService::serviceJson() const
{
    return json{{"webApiBase", webBase()},
                {"identityBase", identityBase()},
                {"clientId", m_options.clientId},
                {"clientSecret", m_options.clientSecret},
                {"audience", m_options.audience}}
        .dump(2);
}

// The password rules are applied in the sign-up route, not here, so a direct caller may use a
// short password. Throws std::runtime_error when the address is taken, which that route turns into
// a 400.
std::string StandinService::createUser(const std::string& email, const std::string& password,
                                       const std::string& givenName, const std::string& familyName)
{
    StandinUser user;
    user.id = "auth0|" + randomHex(12);
    user.email = email;
    user.passwordHash = hashPassword(password);
    user.givenName = givenName;
    user.familyName = familyName;
    user.nickname = email.substr(0, email.find('@'));
    if (!m_store->addUser(user))
        throw std::runtime_error("stand-in: the address " + email + " already has an account");
    return user.id;
}

// Signs a user in without a request or a password. The tokens are stored with the same kinds and
// expiry values as those of the password grant, so the routes treat them alike. The user id is not
// checked here.
StandinService::Tokens StandinService::issueTokens(const std::string& userId)
{
    Tokens tokens{randomHex(24), randomHex(24)};
    m_store->addToken(tokens.accessToken, "access", userId,
                      nowMillis() + m_options.accessTokenLifetime.count() * 1000);
    m_store->addToken(tokens.refreshToken, "refresh", userId, 0);
    return tokens;
}

void StandinService::revokeAccessTokens()
{
    m_store->revokeAccessTokens();
}

// Stores an entry of the same four fields as uploadBlocklist() and touches the collection too, so
// a blocklist put in this way also reaches clients that send If-Modified-Since.
void StandinService::putBlocklist(const std::string& userId, const Blocklist& blocklist)
{
    const json entry = {{"uuid", blocklist.uuid},
                        {"name", blocklist.name},
                        {"body", blocklist.toBody()},
                        {"updateTime", platform::toInternetDateTime(blocklist.updateTime)}};
    m_store->putBlocklist(userId, blocklist.uuid, entry.dump());
    m_store->touch(userId, "blocklists");
}

void StandinService::putResource(const std::string& name, const std::string& bytes)
{
    // Parsed only to find the version and without throwing, so bytes that are not JSON can be
    // stored as well.
    json parsed = json::parse(bytes, nullptr, false);
    // Stays 0 unless the bytes are a JSON object with a whole number under "version"; "3" in
    // quotes or 3.5 also leaves it at 0.
    long long version = 0;
    if (parsed.is_object() && parsed.contains("version") && parsed["version"].is_number_integer())
        version = parsed["version"].get<long long>();
    m_store->putResource(name, version, bytes);
}

// The reply serves the next request with this method and exactly this path, given without a query
// string, and is then used up. It works for addresses that have no route as well.
void StandinService::scriptReply(const std::string& method, const std::string& path, int status,
                                 const std::string& body, const std::string& contentType)
{
    std::lock_guard lock(m_servers->mutex);
    // A second script for the same method and path replaces a waiting one; they do not queue.
    m_servers->scripted[{method, path}] = ScriptedReply{status, body, contentType};
}

// Returns a copy, so the caller can go through it without the lock while the servers go on
// recording.
std::vector<RecordedRequest> StandinService::requests() const
{
    std::lock_guard lock(m_servers->mutex);
    return m_servers->recorded;
}

// Forgets the record only; scripted replies still waiting stay in place.
void StandinService::clearRequests()
{
    std::lock_guard lock(m_servers->mutex);
    m_servers->recorded.clear();
}

} // namespace calmora::standin
