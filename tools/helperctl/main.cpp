// A small command-line client of the helper link, for trying the helper without the desktop program:
//   calmora-helperctl start MINUTES [MODE]   run a focus session now (MODE: a blocklist name, "Work"
//                                            when none is given; a name the account has no blocklist
//                                            of is refused, with the names there are, and so is any
//                                            session while nobody is signed in)
//   calmora-helperctl query                  the running session as JSON, or that none runs
//   calmora-helperctl stop                   stop the running session
//   calmora-helperctl version                the helper's version
//   calmora-helperctl reload-user [USER_ID]  the helper rereads the signed-in user
//   calmora-helperctl sign-in EMAIL PASSWORD  signs in as the desktop program does (through the
//                                            service of service.json) and tells the helper
// Each says in words what the helper did on standard output and exits 0; what failed (no helper, no
// session to stop, a session refused) goes to standard error with status 1.
#include "BlocklistNames.h"
#include "helperlink/BrisktideHelperRemote.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkServiceNames.h"
#include "network/ServerRequest.h"
#include "platform/BackgroundThreads.h"
#include "records/BlockSession.h"
#include "records/HelperLog.h"
#include "records/User.h"

#include <chrono>
#include <cstdlib>
#include <functional>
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
        << "usage: calmora-helperctl start MINUTES [MODE] | query | stop | version | reload-user [USER_ID]"
           " | sign-in EMAIL PASSWORD\n";
    return 2;
}

int fail(const std::string& words)
{
    std::cerr << words << '\n';
    return 1;
}

int say(const std::string& words)
{
    std::cout << words << '\n';
    return 0;
}

// What became of one request: the helper's text reply, or why there is none.
struct Reply {
    enum class Kind { answered, unreachable, silent };
    Kind kind = Kind::silent;
    std::string text;
};

// Sends one request. A helper that is not there (the connection is refused or breaks) is known at once;
// one that does not answer, after 10 seconds.
Reply ask(const std::function<void(BrisktideHelperProtocol&, BrisktideHelperProtocol::TextReply)>& call)
{
    auto promise = std::make_shared<std::promise<Reply>>();
    auto once = std::make_shared<std::once_flag>();
    const auto settle = [promise, once](Reply reply) {
        std::call_once(*once, [&] { promise->set_value(std::move(reply)); });
    };
    BrisktideHelperRemote helper(LinkConnection::toService(kHelperServiceName),
                                 [settle](const std::string& reason) {
                                     settle({Reply::Kind::unreachable, reason});
                                 });
    call(helper, [settle](const std::string& text) { settle({Reply::Kind::answered, text}); });
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return {};
    return future.get();
}

using ReplyWords = std::function<int(const HelperProxy::ParsedReply& parsed, const std::string& text)>;

// Says what the helper answered through `words`, or why it did not.
int answer(const Reply& reply, const ReplyWords& words)
{
    switch (reply.kind) {
    case Reply::Kind::unreachable:
        return fail("The helper is not running or cannot be reached: " + reply.text);
    case Reply::Kind::silent:
        return fail("The helper did not answer within 10 seconds.");
    case Reply::Kind::answered:
        break;
    }
    return words(HelperProxy::parseReply(reply.text), reply.text);
}

// The helper's errors that mean it runs no session.
bool noSession(const std::string& error)
{
    return error == "No block executor" || error == "blockExecutor is not running";
}

int start(long minutes, const std::string& mode)
{
    if (const auto refusal = blocklistNameRefusal(mode))
        return fail(*refusal);
    BlockSession session;
    session.mode = mode;
    session.startTime = std::chrono::system_clock::now();
    session.actualStartTime = session.startTime;
    session.endTime = *session.startTime + std::chrono::minutes(minutes);
    const auto json = session.toJsonString();
    return answer(ask([&](auto& helper, auto reply) { helper.executeSessionWithSessionJson(json, reply); }),
                  [&](const HelperProxy::ParsedReply& parsed, const std::string&) {
                      if (parsed.error == BrisktideHelperProtocol::kSignedOutError)
                          return fail(
                              "Nobody is signed in, so no session was started: sign in first (in "
                              "the desktop program, or with calmora-helperctl sign-in EMAIL PASSWORD).");
                      if (parsed.error)
                          return fail("The helper did not start the session: " + *parsed.error);
                      return say("Started a " + std::to_string(minutes) + "-minute session of " +
                                 quotedForTerminal(mode) + ".");
                  });
}

int query()
{
    return answer(ask([](auto& helper, auto reply) { helper.queryActiveSessionWithReply(reply); }),
                  [](const HelperProxy::ParsedReply& parsed, const std::string& text) {
                      // A running session is its JSON, as the helper gives it.
                      if (!parsed.error)
                          return say(text);
                      if (noSession(*parsed.error))
                          return say("No session is running.");
                      if (*parsed.error == "blockExecutor is terminating")
                          return say("The session is stopping; it will be recorded.");
                      return fail("The helper could not tell the running session: " + *parsed.error);
                  });
}

int stop()
{
    return answer(ask([](auto& helper, auto reply) { helper.stopCurrentSessionWithReply(reply); }),
                  [](const HelperProxy::ParsedReply& parsed, const std::string&) {
                      if (!parsed.error)
                          return say("Stopped the running session; it will be recorded and synchronised.");
                      if (noSession(*parsed.error))
                          return fail("No session is running.");
                      return fail("The helper could not stop the session: " + *parsed.error);
                  });
}

int version()
{
    return answer(ask([](auto& helper, auto reply) { helper.queryVersionWith(reply); }),
                  [](const HelperProxy::ParsedReply& parsed, const std::string& text) {
                      if (parsed.object) {
                          const auto found = parsed.object->find("version");
                          if (found != parsed.object->end() && found->is_string())
                              return say("Helper version " + found->get<std::string>());
                      }
                      return fail("The helper gave no version: " + text);
                  });
}

int reloadUser(const std::string& userId)
{
    return answer(ask([&](auto& helper, auto reply) { helper.reloadUserWithUserId(userId, reply); }),
                  [&](const HelperProxy::ParsedReply& parsed, const std::string&) {
                      if (parsed.error)
                          return fail("The helper did not reread the user: " + *parsed.error);
                      return say(userId.empty() ? std::string("The helper rereads the signed-in user.")
                                                : "The helper rereads the user " + userId + ".");
                  });
}

int signIn(const std::string& email, const std::string& password)
{
    std::string userId;
    try {
        const auto server = ServerRequest::shared();
        const auto token = server->login(email, password);
        const auto profile = server->fetchIdentityUserInfo(token);
        userId = profile.sub;
        User user(userId);
        user.setToken(std::make_shared<Auth0Token>(token));
        user.setUserInfo(profile);
        user.saveUser();
        User::writeCurrentUserId(userId);
    } catch (const std::exception& error) {
        return fail("Sign-in failed: " + std::string(error.what()));
    }
    say("Signed in as " + email + " (user " + userId + ").");
    // The sign-in holds either way: a helper that is not running reads the user when it starts.
    const auto told = ask([&](auto& helper, auto reply) { helper.reloadUserWithUserId(userId, reply); });
    const auto parsed = HelperProxy::parseReply(told.text);
    if (told.kind == Reply::Kind::answered && !parsed.error)
        return say("The helper uses this account now.");
    const auto reason = told.kind == Reply::Kind::silent     ? std::string("it did not answer")
                        : told.kind == Reply::Kind::answered ? parsed.error.value_or(told.text)
                                                             : told.text;
    return say("The helper could not be told (" + reason + "); it reads the account when it next starts.");
}

int run(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "start" && (argc == 3 || argc == 4)) {
        char* end = nullptr;
        const long minutes = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || minutes <= 0 || minutes > 24 * 60)
            return usage();
        return start(minutes, argc == 4 ? argv[3] : "Work");
    }
    if (command == "query" && argc == 2)
        return query();
    if (command == "stop" && argc == 2)
        return stop();
    if (command == "version" && argc == 2)
        return version();
    if (command == "reload-user" && argc <= 3)
        return reloadUser(argc == 3 ? argv[2] : "");
    if (command == "sign-in" && argc == 4)
        return signIn(argv[2], argv[3]);
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    // Standard output holds a command's answer alone; what the log says (a file that cannot be read)
    // goes beside what failed.
    HelperLog::printOnStandardError();
    platform::setBackgroundThreads(
        std::make_shared<platform::BackgroundThreads>([](const std::string& line) { HelperLog::log(line); }));
    const int status = run(argc, argv);
    // A reply still awaited is waited for here, while what its handler uses is still there.
    platform::backgroundThreads()->joinAll();
    return status;
}
