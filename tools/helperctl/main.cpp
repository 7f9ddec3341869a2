// A small command-line client of the helper link, for trying the helper without the desktop program:
//   calmora-helperctl start MINUTES [MODE]   run a focus session now (MODE: a blocklist name)
//   calmora-helperctl query                  the running session, or why there is none
//   calmora-helperctl stop                   stop the running session
//   calmora-helperctl version                the helper's version
//   calmora-helperctl reload-user [USER_ID]  the helper rereads the signed-in user
//   calmora-helperctl sign-in EMAIL PASSWORD  signs in as the desktop program does (through the
//                                            service of service.json) and tells the helper
// Each prints the helper's reply and exits 0 on a reply, 1 without one.
#include "helperlink/BrisktideHelperRemote.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkServiceNames.h"
#include "network/ServerRequest.h"
#include "records/BlockSession.h"
#include "records/User.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

using namespace calmora;

namespace {

int usage()
{
    std::cerr
        << "usage: calmora-helperctl start MINUTES [MODE] | query | stop | version | reload-user [USER_ID]\n";
    return 2;
}

// Sends one request and prints its text reply. A helper that is not there (the connection is refused
// or breaks) is said at once; one that does not answer, after 10 seconds.
int ask(const std::function<void(BrisktideHelperProtocol&, BrisktideHelperProtocol::TextReply)>& call)
{
    struct Outcome {
        bool replied = false;
        std::string text;
    };
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto once = std::make_shared<std::once_flag>();
    const auto settle = [promise, once](Outcome outcome) {
        std::call_once(*once, [&] { promise->set_value(std::move(outcome)); });
    };
    BrisktideHelperRemote helper(LinkConnection::toService(kHelperServiceName),
                                 [settle](const std::string& reason) {
                                     settle({false, reason});
                                 });
    call(helper, [settle](const std::string& text) { settle({true, text}); });
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::cerr << "no reply from the helper\n";
        return 1;
    }
    const auto outcome = future.get();
    if (!outcome.replied) {
        std::cerr << "no helper: " << outcome.text << '\n';
        return 1;
    }
    std::cout << outcome.text << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "start" && (argc == 3 || argc == 4)) {
        char* end = nullptr;
        const long minutes = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || minutes <= 0 || minutes > 24 * 60)
            return usage();
        BlockSession session;
        session.mode = argc == 4 ? argv[3] : "Work";
        session.startTime = std::chrono::system_clock::now();
        session.actualStartTime = session.startTime;
        session.endTime = *session.startTime + std::chrono::minutes(minutes);
        const auto json = session.toJsonString();
        return ask([&](auto& helper, auto reply) { helper.executeSessionWithSessionJson(json, reply); });
    }
    if (command == "query" && argc == 2)
        return ask([](auto& helper, auto reply) { helper.queryActiveSessionWithReply(reply); });
    if (command == "stop" && argc == 2)
        return ask([](auto& helper, auto reply) { helper.stopCurrentSessionWithReply(reply); });
    if (command == "version" && argc == 2)
        return ask([](auto& helper, auto reply) { helper.queryVersionWith(reply); });
    if (command == "reload-user" && argc <= 3) {
        const std::string userId = argc == 3 ? argv[2] : "";
        return ask([&](auto& helper, auto reply) { helper.reloadUserWithUserId(userId, reply); });
    }
    if (command == "sign-in" && argc == 4) {
        std::string userId;
        try {
            const auto server = ServerRequest::shared();
            const auto token = server->login(argv[2], argv[3]);
            const auto profile = server->fetchIdentityUserInfo(token);
            userId = profile.sub;
            User user(userId);
            user.setToken(std::make_shared<Auth0Token>(token));
            user.setUserInfo(profile);
            user.saveUser();
            User::writeCurrentUserId(userId);
        } catch (const std::exception& error) {
            std::cerr << "sign-in failed: " << error.what() << '\n';
            return 1;
        }
        std::cout << "signed in as " << userId << '\n';
        // A helper that is not running reads the user when it starts.
        ask([&](auto& helper, auto reply) { helper.reloadUserWithUserId(userId, reply); });
        return 0;
    }
    return usage();
}
