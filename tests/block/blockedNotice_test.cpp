// The blocked-application notice on a private session bus, received by a small notification server
// of the test's own: one Notify call with the exact text of the helper's language and no title.
#include "block/BlockAppExecutor.h"
#include "platform/desktop/SessionBusNotifier.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

// Starts a throwaway D-Bus daemon, claims the desktop notification name on it and checks what the
// notifying code sends there. The address the daemon prints goes to the server's own connection
// and, through DBUS_SESSION_BUS_ADDRESS, to the code under test, so that both meet on one bus. The
// server's thread records calls under a mutex while the test's thread waits on a condition
// variable for them. The name must be owned before anything is posted, and the server is declared
// after the bus so that it is torn down while the daemon still runs.
extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;

namespace {

// A session bus of our own, so the test needs nothing from the session it runs in.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        // The daemon's standard output becomes the write end of this pipe, and its address is read
        // from the other end.
        int output[2];
        if (::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // Without forking, the spawned pid stays that of the daemon itself, which the destructor
        // signals and reaps.
        char program[] = "dbus-daemon", session[] = "--session", nofork[] = "--nofork",
             print[] = "--print-address";
        char* argv[] = {program, session, nofork, print, nullptr};
        if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        // The parent's write end is closed before reading: otherwise a daemon that failed to start
        // would leave the read below waiting instead of meeting the end of the pipe.
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        char c;
        // Reads up to the newline and not to the end of the pipe, since a running daemon keeps its
        // output open. If the spawn failed, the first read ends the loop and the address stays
        // empty.
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            m_address.push_back(c);
        ::close(output[0]);
    }
    ~PrivateSessionBus()
    {
        // A pid of -1 must not reach kill(), where it would mean every process this one may
        // signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Empty when the daemon did not start; the tests assert on this before they use the bus.
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

struct Notice {
    std::string appName;
    std::string summary;
    std::string body;
};

// Owns org.freedesktop.Notifications on the bus and records every Notify call, on a thread of its own.
class NotificationServer {
public:
    // A silent server takes every notice and never answers.
    explicit NotificationServer(const std::string& address, bool silent = false)
        : m_address(address), m_silent(silent)
    {
        // Started in the body, once every member exists: the thread uses the mutex and the flags,
        // which are declared after m_thread.
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_mutex);
        // Waits for the attempt to own the name to be over, whether or not it succeeded; ready()
        // tells which.
        m_changed.wait_for(lock, 20s, [this] { return m_ready; });
    }
    ~NotificationServer()
    {
        if (m_loop)
            g_main_loop_quit(m_loop);
        // Joined before the members go, as serve() and the call handler use them through this
        // object.
        m_thread.join();
    }
    bool ready()
    {
        std::lock_guard lock(m_mutex);
        // Tells whether the name was acquired, not merely whether the attempt is over, which is
        // what m_ready says.
        return m_owned;
    }
    std::vector<Notice> waitForNotices(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // After 30 seconds this returns what has arrived, perhaps fewer than asked for, so callers
        // check the size. The result is a copy made under the lock.
        m_changed.wait_for(lock, 30s, [&] { return m_notices.size() >= count; });
        return m_notices;
    }

private:
    // GDBus checks incoming calls against this description before the handler runs, so the handler
    // can read arguments by fixed position and type.
    static constexpr const char* kInterface =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "</interface></node>";

    // Runs on the server's thread, dispatched by the main loop in serve().
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* server = static_cast<NotificationServer*>(self);
        if (g_strcmp0(method, "Notify") == 0) {
            const gchar *appName = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            // "&s" borrows the string from the parameters: nothing is freed here, and Notice makes
            // copies of its own.
            g_variant_get_child(parameters, 0, "&s", &appName);
            g_variant_get_child(parameters, 1, "u", &replaces);
            g_variant_get_child(parameters, 2, "&s", &icon);
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            {
                std::lock_guard lock(server->m_mutex);
                // Recorded before the call is answered, so a caller that has its answer can count
                // on the notice being there.
                server->m_notices.push_back({appName, summary, body});
            }
            server->m_changed.notify_all();
            // The invocation is kept, as dropping it would leak it; serve() answers it once the
            // loop has ended.
            if (server->m_silent)
                server->m_unanswered.push_back(invocation);
            else
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            const gchar* capabilities[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else {
            // GetServerInformation is the one declared method left for this branch.
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "test", "calmora", "1", "1.2"));
        }
    }

    void serve()
    {
        GMainContext* context = g_main_context_new();
        // Must come before the object is registered: GDBus delivers method calls to the context
        // that is the thread's default at that moment.
        g_main_context_push_thread_default(context);
        m_loop = g_main_loop_new(context, FALSE);
        GError* error = nullptr;
        // Opens a connection of the server's own to the given address, apart from the shared
        // session connection that GLib would hand out.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        bool owned = false;
        if (connection) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
            static const GDBusInterfaceVTable vtable{onMethodCall, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so a client that finds the
            // name owned finds the object as well.
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
            // By the D-Bus specification flag 4 means not to queue for the name, and reply 1 means
            // primary owner. If another connection held the name, the reply would be 3 and owned
            // would stay false.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                owned = result == 1;
                g_variant_unref(reply);
            }
            g_dbus_node_info_unref(node);
        } else if (error) {
            g_error_free(error);
        }
        {
            // Published on failure as well, so that the constructor does not sit out its 20
            // seconds when there is no connection.
            std::lock_guard lock(m_mutex);
            m_ready = true;
            m_owned = owned;
        }
        m_changed.notify_all();
        if (connection) {
            // Calls that arrived since the name was taken wait in the context and are dispatched
            // from here on.
            g_main_loop_run(m_loop);
            // Answering consumes the reference to each invocation, so this both releases them and
            // ends the calls a silent server left open.
            for (auto* invocation : m_unanswered)
                g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                              "gone");
            g_object_unref(connection);
        }
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::string m_address;
    bool m_silent = false;
    std::vector<GDBusMethodInvocation*> m_unanswered; // the server's own thread only
    std::thread m_thread;
    GMainLoop* m_loop = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_owned = false;
    std::vector<Notice> m_notices;
};

TEST(BlockedNotice, ReachesTheNotificationServiceWithTheTextOfTheHelpersLanguage)
{
    test::TempHome home;
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    test::ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.address());
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.ready());
    // Starts with no shared configuration, so the first notice shows the text used when no
    // language has been set.
    Configuration::setShared(nullptr);

    postBlockedNotification();
    // Changed between two posts in one process: the second body proves that the language is looked
    // up for each notice and not kept from the first.
    Configuration::update([](Configuration& configuration) { configuration.language = "zh-Hans"; });
    postBlockedNotification();

    const auto notices = server.waitForNotices(2);
    // An assertion that stops the test, because the wait may return fewer notices than the lines
    // below index.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].summary, "");
    EXPECT_EQ(notices[0].body,
              "Oops, looks like this app has been blocked by Calmora, please focus on your tasks first!");
    EXPECT_EQ(notices[1].body, "该应用程序已被Calmora屏蔽，请先专注于你的工作！");
    Configuration::setShared(nullptr);
}

TEST(BlockedNotice, ANotificationServiceThatNeverAnswersCostsOnlyTheShortCallTimeout)
{
    test::TempHome home;
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    test::ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.address());
    NotificationServer server(bus.address(), true);
    ASSERT_TRUE(server.ready());

    platform::SessionBusNotifier notifier("CalmoraHelper", "");
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(notifier.notify("", "blocked", error));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call really waited for an answer, rather than failing at once
    // for some other reason.
    EXPECT_GE(waited, platform::SessionBusNotifier::kCallTimeout);
    EXPECT_LT(waited, 20s) << "the bus's own 25 s bound";
    EXPECT_FALSE(error.empty());
    // The server did receive the notice, so the failure comes from the missing answer and not from
    // a missing service.
    EXPECT_EQ(server.waitForNotices(1).size(), 1u);
}

} // namespace
