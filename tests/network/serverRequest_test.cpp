#include "NetworkTestSupport.h"

#include "network/UrlText.h"

using namespace calmora;
using namespace calmora::test;

namespace {

class ServerRequestCore : public StandinTest {
protected:
    HttpRequest configRequest() { return webRequest("/config"); }
};

// When `dictionary` is set the call must return it and the error members are not looked at;
// otherwise kind, message and description are all compared.
struct ReplyCase {
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    // Expected: a dictionary (as JSON text) or an error.
    std::optional<std::string> dictionary;
    Auth0Error::Kind kind = Auth0Error::Kind::httpError;
    std::string message;
    std::string description;
};

TEST_F(ServerRequestCore, GetJsonResponseTurnsEveryStatusAndBodyIntoItsOutcome)
{
    const std::string json = "application/json";
    const std::string text = "text/plain";
    // The brackets are balanced, so this is well-formed JSON and its depth alone turns a 200 into
    // an error. Its length is 5 characters of opening, 100000 brackets and 1 closing brace:
    // 100006.
    const std::string tooDeep = R"({"a":)" + std::string(50000, '[') + std::string(50000, ']') + "}";
    // Outside text of any size is cut to its first 200 bytes, escaped, with the whole length.
    const std::string tooDeepShown = tooDeep.substr(0, 200) + "... (100006 bytes)";
    // The first part is 18 bytes long, which makes 300018 in all and leaves room for 182 of the x
    // within the first 200. The line break is escaped after the cut, so the shown text is one
    // character longer than what was cut.
    const std::string longRefusal = "line one\nline two " + std::string(300000, 'x');
    const std::string longRefusalShown =
        "line one\\nline two " + std::string(182, 'x') + "... (300018 bytes)";
    // The refusals fix the order in which the text is chosen: "description", then
    // "error_description", ahead of "error". A "description" that is not text gives the general
    // message, and a body that is not UTF-8 gives "failed". On a 200, whatever is not an object is
    // an unexpected reply, whose description puts "Unexpected error: " before the message.
    const std::vector<ReplyCase> cases = {
        {"ok object", 200, R"({"a":1})", json, R"({"a":1})", {}, "", ""},
        {"304 is nothing new", 304, "", json, "{}", {}, "", ""},
        {"error_description over error",
         400,
         R"({"error":"x","error_description":"y"})",
         json,
         {},
         Auth0Error::Kind::httpError,
         "y",
         "y"},
        {"description first",
         400,
         R"({"error":"x","error_description":"y","description":"z"})",
         json,
         {},
         Auth0Error::Kind::httpError,
         "z",
         "z"},
        {"description not text",
         400,
         R"({"description":{"rules":[]}})",
         json,
         {},
         Auth0Error::Kind::httpError,
         "Unexpected error",
         "Unexpected error"},
        {"plain text refusal",
         500,
         "Server down",
         text,
         {},
         Auth0Error::Kind::httpError,
         "Server down",
         "Server down"},
        {"empty refusal", 500, "", text, {}, Auth0Error::Kind::httpError, "", ""},
        {"long refusal",
         503,
         longRefusal,
         text,
         {},
         Auth0Error::Kind::httpError,
         longRefusalShown,
         longRefusalShown},
        {"array on success",
         200,
         "[1,2]",
         json,
         {},
         Auth0Error::Kind::unexpected,
         "[1,2]",
         "Unexpected error: [1,2]"},
        {"empty success", 200, "", json, {}, Auth0Error::Kind::unexpected, "", "Unexpected error: "},
        {"not UTF-8 refusal", 502, "\xff\xfe", text, {}, Auth0Error::Kind::httpError, "failed", "failed"},
        {"not UTF-8 success",
         200,
         "\xff",
         text,
         {},
         Auth0Error::Kind::unexpected,
         "failed",
         "Unexpected error: failed"},
        {"nested too deep",
         200,
         tooDeep,
         json,
         {},
         Auth0Error::Kind::unexpected,
         tooDeepShown,
         "Unexpected error: " + tooDeepShown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin->scriptReply("GET", "/config", c.status, c.body, c.contentType);
        if (c.dictionary) {
            EXPECT_EQ(client.getJsonResponse(configRequest()), nlohmann::json::parse(*c.dictionary));
            continue;
        }
        Auth0Error error = expectAuth0Error([&] { client.getJsonResponse(configRequest()); });
        EXPECT_EQ(error.kind(), c.kind);
        // The status is compared for refusals alone; the other errors in the table come from 200
        // replies.
        if (c.kind == Auth0Error::Kind::httpError) {
            EXPECT_EQ(error.statusCode(), c.status);
        }
        EXPECT_EQ(error.message().value_or("<none>"), c.message);
        EXPECT_EQ(error.errorDescription(), c.description);
    }
}

TEST_F(ServerRequestCore, FilterTextWinsUnlessEmpty)
{
    const std::string refusal = R"({"error":"x"})";
    standin->scriptReply("GET", "/config", 403, refusal);
    // The filter is given the parsed reply and its text replaces the default one.
    auto filtered = expectAuth0Error([&] {
        client.getJsonResponse(configRequest(), [](const nlohmann::json&) { return std::string("F"); });
    });
    EXPECT_EQ(filtered.message(), "F");

    // An empty text from the filter counts as no answer, and the message falls back to the reply's
    // "error" member.
    standin->scriptReply("GET", "/config", 403, refusal);
    auto unfiltered = expectAuth0Error([&] {
        client.getJsonResponse(configRequest(), [](const nlohmann::json&) { return std::string(); });
    });
    EXPECT_EQ(unfiltered.message(), "x");
}

TEST_F(ServerRequestCore, RepliesArePrintedWithTokensShortened)
{
    const std::string token = "abcdefghijklmnopqrstuvwxyz0123456789";
    standin->scriptReply("GET", "/config", 200,
                         R"({"access_token":")" + token +
                             R"(","token_type":"Bearer","user":{"password":"hunter22"}})");
    testing::internal::CaptureStdout();
    client.getJsonResponse(configRequest());
    std::string printed = testing::internal::GetCapturedStdout();
    // The search is for the whole token, so its first letters may still be printed; for the
    // password not even those may.
    EXPECT_EQ(printed.find(token), std::string::npos) << printed;
    EXPECT_EQ(printed.find("hunter"), std::string::npos) << printed; // not even a password's first letters
    EXPECT_NE(printed.find("200\n"), std::string::npos);
    EXPECT_NE(printed.find("Bearer"), std::string::npos);

    // A refused reply of any size is printed as one bounded line.
    standin->scriptReply("GET", "/config", 500, std::string(5 * 1024 * 1024, 'x'), "text/plain");
    testing::internal::CaptureStdout();
    expectAuth0Error([&] { client.getJsonResponse(configRequest()); });
    printed = testing::internal::GetCapturedStdout();
    // The limit leaves room for the status, the excerpt and the note with the full length, 5 *
    // 1024 * 1024 = 5242880.
    EXPECT_LT(printed.size(), 300u);
    EXPECT_NE(printed.find("... (5242880 bytes)"), std::string::npos);
}

TEST_F(ServerRequestCore, GetDataReturnsBytesOrAnErrorWithoutMessage)
{
    // An empty body is a valid result for raw bytes, while getJsonResponse treats an empty 200 as
    // an error.
    standin->scriptReply("GET", "/config", 200, "", "text/plain");
    EXPECT_EQ(client.getData(configRequest()), "");

    standin->scriptReply("GET", "/config", 404, R"({"message":"gone"})");
    auto notFound = expectAuth0Error([&] { client.getData(configRequest()); });
    EXPECT_EQ(notFound.statusCode(), 404);
    // The body's "message" is not passed on: an error from getData is described by its status code
    // alone.
    EXPECT_FALSE(notFound.message());
    EXPECT_EQ(notFound.errorDescription(), "Http code 404: not found");

    standin->scriptReply("GET", "/config", 304, "");
    // A 304 is an error here, unlike in getJsonResponse, which reads it as an empty object.
    EXPECT_EQ(expectAuth0Error([&] { client.getData(configRequest()); }).statusCode(), 304);
}

TEST_F(ServerRequestCore, NothingListeningPassesTheTransportErrorThrough)
{
    const test::RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.port(), 0);
    ServiceSettings closed = standinSettings();
    closed.webApiBase = "http://127.0.0.1:" + std::to_string(refusing.port());
    closed.identityBase = closed.webApiBase;
    ServerRequest unreachable(closed);
    HttpRequest request;
    request.url = closed.webApiBase + "/config";
    EXPECT_THROW(unreachable.getJsonResponse(request), TransportError);
    EXPECT_THROW(unreachable.getData(request), TransportError);
    EXPECT_THROW(unreachable.fetchConfig(), TransportError);
    EXPECT_THROW(unreachable.login("a@example.com", "pw"), TransportError);
}

TEST_F(ServerRequestCore, AddressesThatCannotBeBuiltFailBeforeSending)
{
    ServiceSettings broken = standinSettings();
    broken.webApiBase = "not an address";
    // Hides the fixture's client, whose addresses work.
    ServerRequest client(broken);
    // The failure is reported as invalid input, not as a transport error, because no connection is
    // tried.
    EXPECT_EQ(expectAuth0Error([&] { client.fetchConfig(); }).kind(), Auth0Error::Kind::invalidInput);
}

TEST(ServerRequestText, DefaultErrorMessage)
{
    // No JSON at all gives an empty text, JSON without a usable member the general one. In the
    // last case "error" is a number and is passed over.
    EXPECT_EQ(ServerRequest::defaultErrorMessage(std::nullopt), "");
    EXPECT_EQ(ServerRequest::defaultErrorMessage(nlohmann::json::object()), "Unexpected error");
    EXPECT_EQ(ServerRequest::defaultErrorMessage(nlohmann::json{{"message", "m"}, {"error", 5}}), "m");
}

TEST(ServerRequestText, UrlEncodings)
{
    // The two encodings differ: a form writes a space as "+" and escapes "~", while a path segment
    // writes %20 and leaves "~" as it is. Characters beyond ASCII are escaped byte by byte, so
    // \xc3\xa9 becomes %C3%A9.
    EXPECT_EQ(formUrlEncode({{"a b", "x+y&z=%"}, {"e", "\xc3\xa9*-._~"}}),
              "a+b=x%2By%26z%3D%25&e=%C3%A9*-._%7E");
    EXPECT_EQ(percentEncodePathSegment("a/b ?#~"), "a%2Fb%20%3F%23~");
    // Origins compare without regard to case, path or a spelled-out default port, but another port
    // makes another origin.
    EXPECT_EQ(urlOrigin("HTTP://Example.com/x"), urlOrigin("http://example.com:80/y"));
    EXPECT_NE(urlOrigin("http://127.0.0.1:1/"), urlOrigin("http://127.0.0.1:2/"));
    EXPECT_FALSE(isValidHttpUrl("file:///etc/passwd"));
}

TEST(ServiceSettingsFile, BaseFolderCopyOverridesShippedKeys)
{
    TempDir dir;
    writeFile(
        dir.path() / "shipped.json",
        R"({"webApiBase":"https://api","identityBase":"https://id","clientId":"c","clientSecret":"s","audience":"a",)"
        R"("wechatQrConnectBase":"https://qr","wechatAppId":"wx1"})");
    writeFile(dir.path() / "base.json", R"({"webApiBase":"http://127.0.0.1:9","clientSecret":7})");
    // The second file is laid over the first key by key, so the identity address it does not
    // mention keeps its shipped value.
    auto settings = ServiceSettings::load(dir.path() / "shipped.json", dir.path() / "base.json");
    EXPECT_EQ(settings.webApiBase, "http://127.0.0.1:9");
    EXPECT_EQ(settings.identityBase, "https://id");
    EXPECT_EQ(settings.clientSecret, "s"); // a value that is not text replaces nothing
    EXPECT_EQ(settings.audience, "a");
    EXPECT_EQ(settings.wechatQrConnectBase, "https://qr");
    EXPECT_EQ(settings.wechatAppId, "wx1");
}

TEST(ServiceSettingsFile, SharedClientReadsTheBaseFolderFile)
{
    TempHome home;
    standin::StandinHarness standin;
    // The shared client takes its addresses from service.json in the base folder, so the file has
    // to be there before shared() is called.
    standin.writeServiceJson(home.baseFolder());
    standin->putResource("websites.json", R"({"version": 3})");
    EXPECT_EQ(ServerRequest::shared()->fetchConfig(), nlohmann::json::parse(R"({"websites.json":3})"));
}

} // namespace
