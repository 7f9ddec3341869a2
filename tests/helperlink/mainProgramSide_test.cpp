// The main program's end of the link: reading the helper's replies and passing its notices on to the
// page on top.
#include "helperlink/BrisktideAppProtocolImpl.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkServiceNames.h"
#include "support/Eventually.h"
#include "support/ServiceSocket.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

using namespace calmora;

namespace {

// Checks both directions of the link as the main program sees it: HelperProxy sends requests and
// reads replies, and BrisktideAppProtocolImpl passes the helper's notices to the window. Requests
// are tried with no helper, with one that accepts and stays silent, and with one whose backlog is
// full; the error handler must run and the reply handler must not. The timed requests are sent
// from a thread of their own, so the test can wait with a limit and still release a sender that is
// stuck. Notices go to FakePages, which holds work back until run(), so a test sees what happens
// before the main queue runs and after it.
TEST(HelperProxyParseReply, AcceptsObjectsAndTurnsRefusalsIntoErrorTexts)
{
    // Exactly one of `object` and `error` is set in each case: a reply is either passed on as an
    // object or turned into a text.
    struct Case {
        std::string reply;
        std::optional<nlohmann::json> object;
        std::optional<std::string> error;
    };
    // "OK", "ok" and "Success" count as no error, as does an object without an "error" key, even
    // an empty one. Another text becomes the error itself, an error that is not text is reported
    // with its value, and a reply that is no JSON object is quoted whole.
    const std::vector<Case> cases{
        {R"({"error": "OK"})", nlohmann::json{{"error", "OK"}}, std::nullopt},
        {R"({"error": "ok"})", nlohmann::json{{"error", "ok"}}, std::nullopt},
        {R"({"error": "Success"})", nlohmann::json{{"error", "Success"}}, std::nullopt},
        {R"({"error": "No block executor"})", std::nullopt, "No block executor"},
        {R"({"error": 1})", std::nullopt, "invalid error type: 1"},
        {"[]", std::nullopt, "invalid reply: []"},
        {"", std::nullopt, "invalid reply: "},
        {"{}", nlohmann::json::object(), std::nullopt},
        {R"({"sessionId": "A", "mode": "Work"})", nlohmann::json{{"sessionId", "A"}, {"mode", "Work"}},
         std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.reply);
        const auto parsed = HelperProxy::parseReply(testCase.reply);
        EXPECT_EQ(parsed.error, testCase.error);
        EXPECT_EQ(parsed.object, testCase.object);
    }
}

TEST(HelperProxyRequest, WithoutAHelperTheErrorHandlerPrintsAndNoReplyRuns)
{
    test::TempHome home;
    std::ostringstream out;
    // No error handler is passed below, so the default one runs and its line has to be caught
    // here.
    auto* previous = std::cout.rdbuf(out.rdbuf());
    bool replied = false;
    HelperProxy::sendRequest([&](BrisktideHelperProtocol& helper) {
        helper.queryVersionWith([&](const std::string&) { replied = true; });
    });
    // Put back before `out` goes out of scope, as std::cout must not keep a buffer that no longer
    // exists.
    std::cout.rdbuf(previous);
    // rfind from position 0 can match at the very start alone, so 0 means that the text begins
    // with this prefix; the reason after it is left open.
    EXPECT_EQ(out.str().rfind("XPC connection failed: ", 0), 0u) << out.str();
    EXPECT_FALSE(replied);
}

// A version request sent as the interface thread sends it, but from a thread of its own, so that a
// sender held up shows: `failed` is ready once its error handler ran, `sent` once sendRequest returned.
struct VersionRequest {
    std::shared_future<void> failed;
    std::shared_ptr<std::atomic<bool>> replied;
    // Comes from std::async, so destroying it blocks until the sending thread has ended. A test
    // must therefore release a stuck sender before the request goes out of scope.
    std::future<void> sent;
};

VersionRequest sendVersionRequest()
{
    // Shared, because the handlers can outlive this function, and because a promise can be moved
    // but not copied, while std::function needs something it can copy.
    auto failed = std::make_shared<std::promise<void>>();
    auto replied = std::make_shared<std::atomic<bool>>(false);
    VersionRequest request{failed->get_future().share(), replied, {}};
    // Captured by value: this function returns while the thread is still sending. The error
    // handler may run once at most, since a second set_value would throw.
    request.sent = std::async(std::launch::async, [failed, replied] {
        HelperProxy::sendRequest(
            [&](BrisktideHelperProtocol& helper) {
                helper.queryVersionWith([replied](const std::string&) { *replied = true; });
            },
            [failed] { failed->set_value(); });
    });
    return request;
}

bool failsWithinTheBound(const VersionRequest& request)
{
    // The margin on top of the reply bound allows for a slow machine. If it runs out the result is
    // false and not a hang, so the caller can still clean up.
    return request.failed.wait_for(HelperProxy::kReplyBound + test::waitBound(std::chrono::seconds(60))) ==
           std::future_status::ready;
}

TEST(HelperProxyRequest, AHelperThatAcceptsAndNeverAnswersFailsTheRequestWithinTheBound)
{
    test::TempHome home;
    std::string error;
    const int listening = test::listenOnServicePath(kHelperServiceName, error);
    ASSERT_GE(listening, 0) << error;
    std::vector<int> accepted;
    // Accepts connections and answers none. They are kept open, because closing one would tell the
    // sender that the helper is gone. The loop ends when accept fails after the shutdown below.
    std::thread acceptor([&] {
        for (int fd; (fd = ::accept(listening, nullptr, nullptr)) >= 0;)
            accepted.push_back(fd);
    });

    const auto sent = std::chrono::steady_clock::now();
    auto request = sendVersionRequest();
    const bool failedInTime = failsWithinTheBound(request);
    const auto waited = std::chrono::steady_clock::now() - sent;
    ::shutdown(listening, SHUT_RDWR);
    // Joined before the socket is closed, so the thread cannot call accept on a number that has
    // been given to another file. After the join `accepted` can be read without a lock.
    acceptor.join();
    ::close(listening);
    for (const int fd : accepted)
        ::close(fd);
    // By now the connections are closed too, so nothing holds the sender and its thread can finish
    // before the checks.
    request.sent.wait();
    EXPECT_TRUE(failedInTime);
    // Failing no sooner than the bound shows that the wait ran out, and that the connection was
    // not simply refused.
    EXPECT_GE(waited, HelperProxy::kReplyBound);
    EXPECT_FALSE(*request.replied);
}

// A helper frozen with its backlog full takes no connection: the request fails within its bound rather
// than hold its sender (the interface thread) for good.
TEST(HelperProxyRequest, AHelperWhoseBacklogIsFullFailsTheRequestWithinTheBound)
{
    test::TempHome home;
    // Held by pointer so that it can be destroyed before the end of the test, ahead of the wait
    // for the sender.
    auto frozen = std::make_unique<test::FullBacklogListener>(kHelperServiceName);
    ASSERT_TRUE(frozen->ready()) << frozen->error;

    auto request = sendVersionRequest();
    const bool failedInTime = failsWithinTheBound(request);
    // A helper that goes at last lets a sender that waited on it go on.
    frozen.reset();
    request.sent.wait();
    EXPECT_TRUE(failedInTime);
    EXPECT_FALSE(*request.replied);
}

// A main window whose state the test sets; work for the main queue waits until run() is called.
class FakePages final : public MainWindowPages {
public:
    void runOnMainQueue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    bool hasWindowController() override { return windowController; }
    bool hasViewController() override { return viewController; }
    Page topPage() override { return page; }
    void onSessionStarted() override { calls.push_back("onSessionStarted"); }
    void onScheduleChanged() override { calls.push_back("onScheduleChanged"); }
    void homeSessionEnded(std::int64_t duration) override
    {
        calls.push_back("homeSessionEnded " + std::to_string(duration));
    }
    void runningSessionEnded(std::int64_t duration) override
    {
        calls.push_back("runningSessionEnded " + std::to_string(duration));
    }
    void homeReloadStatistics() override { calls.push_back("homeReloadStatistics"); }
    void blocklistsReloadBlocklists() override { calls.push_back("blocklistsReloadBlocklists"); }

    // Each piece of work is taken off the queue before it is called, so work that queues more
    // leaves the loop intact, and the added work runs in the same call.
    void run()
    {
        while (!queued.empty()) {
            auto work = std::move(queued.front());
            queued.pop_front();
            work();
        }
    }

    // By default both controllers exist and home is on top, so a test sets just what it wants to
    // be different.
    bool windowController = true;
    bool viewController = true;
    Page page = Page::home;
    std::deque<std::function<void()>> queued;
    std::vector<std::string> calls;
};

TEST(BrisktideAppProtocolImpl, NoticesReachTheRightReceiverOnTheMainQueue)
{
    struct Case {
        const char* name;
        MainWindowPages::Page page;
        std::function<void(BrisktideAppProtocol&)> notice;
        std::vector<std::string> calls;
    };
    using Page = MainWindowPages::Page;
    // Session starts and schedule changes go to the window whatever page is on top. The other
    // notices need their own page there, and an empty list means that the notice is dropped. A
    // session end has two possible receivers, home and the running page, and carries its duration
    // along.
    const std::vector<Case> cases{
        {"started, any page",
         Page::blocklists,
         [](auto& app) { app.sessionStarted(); },
         {"onSessionStarted"}},
        {"schedules, any page", Page::other, [](auto& app) { app.scheduleChanged(); }, {"onScheduleChanged"}},
        {"history on home",
         Page::home,
         [](auto& app) { app.sessionHistoryChanged(); },
         {"homeReloadStatistics"}},
        {"history elsewhere", Page::blocklists, [](auto& app) { app.sessionHistoryChanged(); }, {}},
        {"blocklists on their page",
         Page::blocklists,
         [](auto& app) { app.blocklistChanged(); },
         {"blocklistsReloadBlocklists"}},
        {"blocklists on home", Page::home, [](auto& app) { app.blocklistChanged(); }, {}},
        {"ended on home",
         Page::home,
         [](auto& app) { app.sessionEndedWithDuration(1499); },
         {"homeSessionEnded 1499"}},
        {"ended on the running page",
         Page::runningSession,
         [](auto& app) { app.sessionEndedWithDuration(87); },
         {"runningSessionEnded 87"}},
        {"no page at all", Page::none, [](auto& app) { app.sessionEndedWithDuration(5); }, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // New pages for each case, so calls do not add up from one case to the next.
        auto pages = std::make_shared<FakePages>();
        pages->page = testCase.page;
        std::ostringstream out;
        BrisktideAppProtocolImpl impl(pages, &out);
        testCase.notice(impl);
        EXPECT_TRUE(pages->calls.empty()) << "nothing happens before the main queue runs";
        pages->run();
        EXPECT_EQ(pages->calls, testCase.calls);
    }
}

TEST(BrisktideAppProtocolImpl, SessionEndedPrintsBeforeLookingForItsReceiver)
{
    auto pages = std::make_shared<FakePages>();
    // This page has no receiver for a session end, so both lines are printed and still nothing is
    // called.
    pages->page = MainWindowPages::Page::blocklists;
    std::ostringstream out;
    BrisktideAppProtocolImpl impl(pages, &out);
    impl.sessionEndedWithDuration(60);
    pages->run();
    EXPECT_EQ(out.str(), "sessionEnded called\n\ncallnotification for ViewController\n\n");
    EXPECT_TRUE(pages->calls.empty());

    // Without the main window controller only the first line is printed; without a view controller
    // nothing is called.
    out.str({});
    pages->windowController = false;
    impl.sessionEndedWithDuration(60);
    pages->run();
    EXPECT_EQ(out.str(), "sessionEnded called\n\n");
    pages->windowController = true;
    pages->viewController = false;
    // With home on top a session end would have a receiver, so the missing view controller is the
    // one reason left for the empty list.
    pages->page = MainWindowPages::Page::home;
    impl.sessionStarted();
    impl.sessionEndedWithDuration(60);
    pages->run();
    EXPECT_TRUE(pages->calls.empty());
}

} // namespace
