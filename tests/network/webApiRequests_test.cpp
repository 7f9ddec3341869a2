#include "NetworkTestSupport.h"

#include "network/HttpExchange.h"
#include "platform/Base64.h"
#include "records/SessionHistoryItem.h"
#include "records/SessionSchedule.h"
#include "records/User.h"
#include "values/Blocklist.h"

#include <set>

using namespace calmora;
using namespace calmora::test;
using namespace std::chrono;
using nlohmann::json;

namespace {

class WebApiRequests : public StandinTest {
protected:
    WebApiRequests()
    {
        userId = standin->createUser("ada@example.com", "Secret-123", "Ada", "Lovelace");
        token = standin->issueTokens(userId).accessToken;
    }
    // The current user belongs to the whole process; left in place, it would still be signed in
    // when the next test starts.
    ~WebApiRequests() override { User::setCurrent(nullptr); }

    // Makes the signed-in user of this process the stand-in's user (or one without a token).
    std::shared_ptr<User> signIn(bool withToken = true)
    {
        auto user = std::make_shared<User>(userId);
        if (withToken)
            user->setToken(std::make_shared<const Auth0Token>(token));
        User::setCurrent(user);
        return user;
    }

    // The start carries 900 ms so that a loss of the fraction shows in comparisons. The mode mixes
    // an ampersand with a character beyond ASCII, to test that both survive the trip.
    static SessionHistoryItem session(const std::string& id, int startSecond)
    {
        SessionHistoryItem item;
        item.sessionId = id;
        item.mode = "Work & Play \xe2\x9c\x93";
        item.startTime = system_clock::time_point(seconds(1700000000 + startSecond)) + milliseconds(900);
        item.endTime = item.startTime + minutes(25);
        item.actualStartTime = item.startTime;
        item.actualEndTime = item.endTime;
        item.numTimesBlockingApp = 17;
        return item;
    }

    std::string userId;
    std::string token;
};

TEST_F(WebApiRequests, AvatarUploadProfileAndPictureDownload)
{
    auto user = signIn();
    EXPECT_TRUE(client.uploadAvatar(Auth0Token(token), pngBytes()));
    auto upload = requestsTo("/user/uploadAvatar").at(0);
    EXPECT_EQ(upload.header("Content-Type"), "application/json");
    // The header holds the bare token, with no scheme word before it.
    EXPECT_EQ(upload.header("Authorization"), token);
    // The body is compared as exact text, spaces included, not as parsed JSON.
    EXPECT_EQ(upload.body, "{ \"avatar\": \"" + platform::base64Encode(pngBytes()) + "\"}");

    // Returns nothing to check: the result is written into the current user, from which it is read
    // below.
    client.fetchUserInfo();
    auto info = user->userInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sub, userId); // a profile made from the id alone
    EXPECT_EQ(info->nickName, "ada");
    ASSERT_TRUE(info->pictureUrl);
    EXPECT_TRUE(info->pictureUrl->starts_with(standin->webBase()));

    // The picture on the web API's own host is fetched with the token...
    EXPECT_EQ(client.downloadImage(*info->pictureUrl), pngBytes());
    EXPECT_EQ(standin->requests().back().header("Authorization"), token);
    // ...one elsewhere without it.
    standin->scriptReply("GET", "/elsewhere.png", 200, pngBytes(), "image/png");
    // The identity service has its own port, which is enough to make it another origin, so the
    // token must stay behind.
    EXPECT_EQ(client.downloadImage(standin->identityBase() + "/elsewhere.png"), pngBytes());
    EXPECT_FALSE(standin->requests().back().header("Authorization"));
}

TEST_F(WebApiRequests, ProfileMergeKeepsStoredPictureOnEmptyReply)
{
    auto user = signIn();
    Auth0UserInfo stored(userId);
    stored.pictureUrl = "https://pictures.example/old.png";
    stored.nickName = "old";
    user->setUserInfo(stored);
    // The two empty texts are treated differently: an empty picture address means that none was
    // sent and keeps the stored one, while an empty nickname is taken over.
    standin->scriptReply("GET", "/user/info", 200, R"({"pictureUrl":"","nickname":""})");
    client.fetchUserInfo();
    EXPECT_EQ(user->userInfo()->pictureUrl, "https://pictures.example/old.png");
    EXPECT_EQ(user->userInfo()->nickName, "");
}

TEST_F(WebApiRequests, RequestsThatFailBeforeSending)
{
    signIn(false);
    client.fetchUserInfo(); // no token: nothing sent, nothing thrown
    // Without a token the profile call above returns quietly, but a picture on the web API's host
    // is an error.
    EXPECT_EQ(expectAuth0Error([&] { client.downloadImage(standin->webBase() + "/x.png"); }).message(),
              "No token");
    // An absent picture stands for one that could not be prepared, and is refused before a request
    // is built.
    EXPECT_EQ(expectAuth0Error([&] { client.uploadAvatar(Auth0Token(token), std::nullopt); }).message(),
              "Error when resizing image");
    EXPECT_TRUE(standin->requests().empty());

    // Replaces the current user by one that has a token, so the calls below get past the token
    // check.
    signIn();
    EXPECT_EQ(expectAuth0Error([&] { client.downloadImage("not a url"); }).message(), "Invalid url");
    // A 200 is not enough: the reply also has to be an image.
    standin->scriptReply("GET", "/text.png", 200, "hello", "text/plain");
    EXPECT_EQ(expectAuth0Error([&] { client.downloadImage(standin->webBase() + "/text.png"); }).message(),
              "avatar no an image");

    // A session whose text is not UTF-8 cannot be encoded, so nothing goes out.
    standin->clearRequests();
    // The byte 0xff occurs in no valid UTF-8 text.
    auto broken = session("bad", 0);
    broken.mode = "\xff";
    EXPECT_EQ(expectAuth0Error([&] { client.uploadSession(broken, token); }).kind(),
              Auth0Error::Kind::invalidInput);
    EXPECT_TRUE(standin->requests().empty());
}

TEST_F(WebApiRequests, SessionsUploadOnceAndPageNewestFirst)
{
    for (const auto& [id, second] :
         std::vector<std::pair<std::string, int>>{{"s1", 10}, {"s2", 20}, {"s3", 30}})
        EXPECT_TRUE(client.uploadSession(session(id, second), token));
    EXPECT_TRUE(client.uploadSession(session("s2", 99), token)); // the same id again changes nothing
    // The body is JSON, but it goes out without a content type.
    EXPECT_FALSE(requestsTo("/sessions").at(0).header("Content-Type"));
    // The count of 17 is sent as text, not as a number.
    EXPECT_EQ(json::parse(requestsTo("/sessions").at(0).body)["numTimesBlockingApp"], "17");

    standin->clearRequests();
    auto first = client.fetchSessions(token, std::nullopt, 2, std::nullopt);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].sessionId, "s3");
    EXPECT_EQ(first[1].sessionId, "s2");
    // The web API keeps whole seconds.
    EXPECT_EQ(first[1].startTime, floor<seconds>(session("s2", 20).startTime));
    EXPECT_EQ(first[0].mode, "Work & Play \xe2\x9c\x93");

    // The next page starts from the last item of the first. The extra 900 ms are cut off again in
    // the request, and the bound itself is left out of the page: s2 starts at exactly 1700000020
    // and does not come back.
    auto second = client.fetchSessions(token, first[1].startTime + milliseconds(900), 2, std::nullopt);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].sessionId, "s1");
    auto targets = requestsTo("/sessions");
    EXPECT_EQ(targets.at(0).target, "/sessions?page_size=2");
    EXPECT_EQ(targets.at(1).target, "/sessions?before=1700000020&page_size=2"); // truncated, before first
    EXPECT_EQ(targets.at(1).header("Authorization"), token);
}

// Inside a ReusedConnections scope a run of requests shares one connection; outside, each opens its own.
TEST_F(WebApiRequests, ReusedConnectionsCarryARunOfRequestsOverOneConnection)
{
    // Each connection has its own port on the client's side, so the number of different ports is
    // the number of connections.
    const auto ports = [&] {
        std::set<int> seen;
        for (const auto& request : requestsTo("/sessions"))
            seen.insert(request.remotePort);
        return seen;
    };
    {
        // Reuse lasts as long as this object, so it needs a name: an unnamed one would be gone
        // before the first request.
        const ReusedConnections connections;
        const ReusedConnections nested; // changes nothing
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(client.uploadSession(session("r" + std::to_string(i), i), token));
    }
    EXPECT_EQ(ports().size(), 1u);

    // Without this the port of the shared connection would be counted among those below.
    standin->clearRequests();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(client.uploadSession(session("f" + std::to_string(i), i), token));
    EXPECT_EQ(ports().size(), 3u);
}

TEST_F(WebApiRequests, ConditionalDownloadsReadA304AsNothingNew)
{
    client.uploadSession(session("s1", 0), token);
    // Nothing can have changed since an hour from now, so the service answers 304 to each request
    // that carries this date.
    auto later = system_clock::now() + hours(1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(client.fetchSessions(token, std::nullopt, 100, later).empty());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "304\n\n"); // the reply object is not printed
    auto header = requestsTo("/sessions").back().header("If-Modified-Since");
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->ends_with(" GMT")) << *header;

    EXPECT_TRUE(client.fetchSchedules(token, later).empty());
    EXPECT_TRUE(client.fetchBlocklists(token, later).empty());
    // The service also reads the zone written as "UTC".
    HttpRequest utc;
    utc.url = standin->webBase() + "/blocklists";
    utc.setHeader("Authorization", token);
    // The far date makes a 304 certain once the header is understood; one that was not understood
    // would bring back a list and fail the comparison.
    utc.setHeader("If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 UTC");
    EXPECT_EQ(client.getJsonResponse(utc), json::object());

    // The opposite case: the session was stored after this date, so it comes back. This shows that
    // the date is compared, not that the header alone empties the reply.
    auto earlier = system_clock::now() - hours(1);
    EXPECT_EQ(client.fetchSessions(token, std::nullopt, 100, earlier).size(), 1u);
}

TEST_F(WebApiRequests, RefusedTokenIsAnHttpError401)
{
    standin->revokeAccessTokens();
    // The calls return different types; wrapping each in a function without a result lets one loop
    // run them all.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"sessions",
         [&] {
             client.fetchSessions(token, std::nullopt, 100, std::nullopt);
         }},
        {"upload session",
         [&] {
             client.uploadSession(session("s", 0), token);
         }},
        {"schedules",
         [&] {
             client.fetchSchedules(token, std::nullopt);
         }},
        {"blocklists",
         [&] {
             client.fetchBlocklists(token, std::nullopt);
         }},
        {"reset",
         [&] {
             client.resetBlocklists(token);
         }},
    };
    for (const auto& [name, call] : calls) {
        auto error = expectAuth0Error(call);
        EXPECT_EQ(error.statusCode(), 401) << name;
        EXPECT_EQ(error.message(), "Invalid token") << name;
    }
}

TEST_F(WebApiRequests, SessionRepliesThatDoNotMakeItems)
{
    // Parentheses matter: with braces, nlohmann's json may read the single value as a list of one
    // element.
    const json good = json(session("ok", 0).toDictionary());
    standin->scriptReply("GET", "/sessions", 200, json{{"sessions", {good, {{"sessionId", 5}}}}}.dump());
    // One entry that makes no session fails the whole download, though the other is good; the
    // readable part is not returned.
    EXPECT_EQ(expectAuth0Error([&] { client.fetchSessions(token, std::nullopt, 100, std::nullopt); }).kind(),
              Auth0Error::Kind::invalidResponse);
    standin->scriptReply("GET", "/sessions", 200, R"({"items":[]})");
    // A reply without its "sessions" list is a different kind of error from one whose entries
    // cannot be read.
    EXPECT_EQ(expectAuth0Error([&] { client.fetchSessions(token, std::nullopt, 100, std::nullopt); }).kind(),
              Auth0Error::Kind::missingFields);
}

TEST_F(WebApiRequests, StreakRankSendsOneMoreSecond)
{
    EXPECT_GE(client.fetchStreakRank(7, 100), 0);
    auto request = requestsTo("/streak/rank").at(0);
    // The caller's 100 seconds go out as 101.
    EXPECT_EQ(request.target, "/streak/rank?days=7&seconds=101");
    EXPECT_FALSE(request.header("Authorization"));
    // A rank has to be a number that fits: the text "12" is refused, and so is 2^64 - 1, which is
    // beyond a signed 64-bit integer. Both count as a missing field.
    for (const char* reply : {R"({"rank":"12"})", R"({"rank":18446744073709551615})"}) {
        standin->scriptReply("GET", "/streak/rank", 200, reply);
        EXPECT_EQ(expectAuth0Error([&] { client.fetchStreakRank(1, 1); }).kind(),
                  Auth0Error::Kind::missingFields)
            << reply;
    }
}

TEST_F(WebApiRequests, SchedulesCreateUpdateDeleteUnderTheirUuid)
{
    auto start = system_clock::time_point(seconds(1700000000));
    const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The last arguments are one flag for each of seven days and the uuid under which the service
    // files the schedule.
    SessionSchedule schedule(start, start + hours(1), "Deep work", true,
                             std::vector<bool>{true, false, true, false, true, false, false}, uuid);
    client.createSchedule(token, schedule);
    auto fetched = client.fetchSchedules(token, std::nullopt);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].uuid, uuid);
    EXPECT_EQ(fetched[0].recurringMask, schedule.recurringMask);

    schedule.mode = "Reading";
    client.updateSchedule(token, schedule);
    // An update names its schedule by the uuid in the path, so a changed uuid would address
    // another schedule.
    EXPECT_EQ(standin->requests().back().target, "/schedules/" + uuid);
    EXPECT_EQ(client.fetchSchedules(token, std::nullopt).at(0).mode, "Reading");

    client.deleteSchedule(token, schedule.uuid);
    EXPECT_EQ(standin->requests().back().method, "DELETE");
    EXPECT_TRUE(client.fetchSchedules(token, std::nullopt).empty());
    // A second delete is an error for the caller, not a silent success.
    EXPECT_EQ(expectAuth0Error([&] { client.deleteSchedule(token, schedule.uuid); }).statusCode(), 404);
}

TEST_F(WebApiRequests, TextThatIsNoUuidNamesNoScheduleAndSendsNothing)
{
    auto start = system_clock::time_point(seconds(1700000000));
    const auto sent = standin->requests().size();
    // The uuid becomes part of the path, where "..", "/" or "?" would lead to another address. The
    // near misses fix the exact form: one digit short, a slash in place of a hyphen, and a "g",
    // which is no hexadecimal digit.
    for (const std::string uuid :
         {".", "..", "", "odd id?#", "0f8fad5b-d9cb-469f-a165-70867728950", "../sessions",
          "0f8fad5b/d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950g"}) {
        SCOPED_TRACE(uuid);
        EXPECT_EQ(expectAuth0Error([&] { client.deleteSchedule(token, uuid); }).kind(),
                  Auth0Error::Kind::invalidInput);
        SessionSchedule schedule(start, start + hours(1), "Deep work", false, std::nullopt, uuid);
        EXPECT_EQ(expectAuth0Error([&] { client.updateSchedule(token, schedule); }).kind(),
                  Auth0Error::Kind::invalidInput);
    }
    // An unchanged count shows that the text was refused before a request went out, not by the
    // service.
    EXPECT_EQ(standin->requests().size(), sent);
}

TEST_F(WebApiRequests, BlocklistsRoundTripSkipBadBodiesAndReset)
{
    Blocklist blocklist("B-1", "Social \xc3\xa9");
    blocklist.customWebsites = {"example.com"};
    // A time without a fraction, so that it can come back equal: the wire format has whole
    // seconds, and 1700000000 is written 2023-11-14T22:13:20Z.
    blocklist.updateTime = system_clock::time_point(seconds(1700000000));
    client.uploadBlocklist(token, blocklist);
    auto sent = json::parse(requestsTo("/blocklists").at(0).body);
    EXPECT_EQ(sent["updateTime"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(sent["name"], "Social \xc3\xa9");

    auto fetched = client.fetchBlocklists(token, std::nullopt);
    ASSERT_EQ(fetched.size(), 1u);
    // Unlike a schedule's, a blocklist's uuid may be any text, such as "B-1".
    EXPECT_EQ(fetched[0]->uuid, "B-1");
    EXPECT_EQ(fetched[0]->customWebsites, blocklist.customWebsites);
    EXPECT_EQ(fetched[0]->updateTime, blocklist.updateTime);

    // The stand-in keeps only bodies a client can read back: one that is no blocklist would fail every
    // later download of this user's blocklists.
    HttpRequest notABlocklist;
    notABlocklist.url = standin->webBase() + "/blocklists";
    notABlocklist.method = "POST";
    notABlocklist.setHeader("Authorization", token);
    // The outer members are all in order; it is the decoded body, an object without a name, that
    // gets this refused.
    notABlocklist.body = json{{"uuid", "B-9"},
                              {"name", "Social"},
                              {"updateTime", "2024-03-09T18:00:00Z"},
                              {"body", platform::base64Encode("{}")}}
                             .dump();
    const auto refused = expectAuth0Error([&] { client.getJsonResponse(notABlocklist); });
    EXPECT_EQ(refused.statusCode(), 400);
    EXPECT_EQ(refused.message(), "Invalid blocklist: its body has no text \"name\"");
    // The refused upload has left no trace: the list is still the one stored above.
    EXPECT_EQ(client.fetchBlocklists(token, std::nullopt).size(), 1u);

    // Entries without text members or with a body that is not base64 are skipped...
    json entries = {{{"uuid", "B-1"}, {"body", blocklist.toBody()}},
                    {{"uuid", "B-2"}, {"body", "not base64!"}},
                    {{"uuid", 3}, {"body", blocklist.toBody()}}};
    standin->scriptReply("GET", "/blocklists", 200, json{{"blocklists", entries}}.dump());
    // Of the three entries B-1 is left: B-2 has a body that is not base64, and the third has a
    // number for its uuid.
    EXPECT_EQ(client.fetchBlocklists(token, std::nullopt).size(), 1u);
    // ...but a body that decodes to something that is not a blocklist fails the whole download.
    entries.push_back({{"uuid", "B-4"}, {"body", platform::base64Encode("[1]")}});
    standin->scriptReply("GET", "/blocklists", 200, json{{"blocklists", entries}}.dump());
    const auto unreadable = expectAuth0Error([&] { client.fetchBlocklists(token, std::nullopt); });
    EXPECT_EQ(unreadable.kind(), Auth0Error::Kind::invalidResponse);
    // The detail names the blocklist, so that the one that blocks the download can be found among
    // many.
    EXPECT_EQ(unreadable.detail(), "blocklist B-4: its body is not a JSON object");

    client.resetBlocklists(token);
    // The scripted replies are used up, so this reads the service's own store, which held B-1
    // until the reset.
    EXPECT_TRUE(client.fetchBlocklists(token, std::nullopt).empty());
}

TEST_F(WebApiRequests, ConfigVersionsAndFiles)
{
    const std::string websites = R"({"version": 5, "websites": []})";
    standin->putResource("websites.json", websites);
    // The table pairs each file's name with the "version" found inside it.
    EXPECT_EQ(client.fetchConfig(), json::parse(R"({"websites.json":5})"));
    // The file comes back as the exact text, not parsed and written out again.
    EXPECT_EQ(client.fetchConfigValue("websites.json"), websites);
    EXPECT_EQ(expectAuth0Error([&] { client.fetchConfigValue("missing.json"); }).statusCode(), 404);
}

} // namespace

namespace {

TEST_F(WebApiRequests, ShareUploadBuiltByThePageIsAccepted)
{
    // The share page builds its own multipart request and reads the reply through the client.
    const std::string boundary = "Boundary-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    HttpRequest request;
    request.url = client.settings().webApiBase + "/user/share";
    request.method = "POST";
    request.setHeader("Authorization", token);
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    // In this format a line break stands before each boundary, an empty line parts the headers
    // from the picture's bytes, and two more dashes close the last boundary. The picture goes in
    // unencoded, which a std::string carries even with zero bytes in it.
    request.body = "\r\n--" + boundary + "\r\n" +
                   "Content-Disposition: form-data; name=\"file\"; filename=\"share.png\"\r\n" +
                   "Content-Type: image/png \r\n\r\n" + pngBytes() + "\r\n--" + boundary + "--\r\n";
    auto reply = client.getJsonResponse(request);
    ASSERT_TRUE(reply["url"].is_string());
    std::string url = reply["url"];
    EXPECT_TRUE(url.ends_with(".png")) << url;
    HttpRequest image;
    // No token is set: a shared picture can be read by its address alone.
    image.url = url;
    EXPECT_EQ(client.getData(image), pngBytes());
}

} // namespace
