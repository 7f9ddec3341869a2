#pragma once

#include "platform/DevToolsBrowserTabs.h"
#include "platform/DevToolsRequests.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace calmora::test {

// Starts Chromium with `arguments` (its name first) in a process group of its own, its output dropped;
// its process id, or -1.
inline pid_t spawnChromium(const std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "chromium", &actions, &attributes, pointers.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Debian's Chromium, headless, with a private profile folder and a debugging port of its own choice
// (written to DevToolsActivePort in the profile folder, as a browser started by a person would).
class HeadlessChromium {
public:
    // `profileFolder` defaults to a private temporary one; `extraArguments` come after the usual ones.
    explicit HeadlessChromium(std::optional<std::filesystem::path> profileFolder = std::nullopt,
                              const std::vector<std::string>& extraArguments = {})
        : m_profile(profileFolder.value_or(m_temporary.path()))
    {
        std::vector<std::string> arguments = {
            "chromium",
            "--headless=new",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-background-networking",
            "--disable-extensions",
            "--remote-debugging-port=0",
            "--user-data-dir=" + m_profile.string(),
        };
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        arguments.push_back("about:blank");
        m_pid = spawnChromium(arguments);
        if (m_pid <= 0)
            throw std::runtime_error("chromium did not start");
        if (!eventually(
                [this] { return platform::DevToolsBrowserTabs::activePortInProfile(profile()).has_value(); },
                std::chrono::seconds(60)))
            throw std::runtime_error("chromium wrote no DevToolsActivePort");
        m_port = *platform::DevToolsBrowserTabs::activePortInProfile(profile());
    }

    ~HeadlessChromium()
    {
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    const std::filesystem::path& profile() const { return m_profile; }
    std::uint16_t port() const { return m_port; }

    // Options that find this browser only, as "Google Chrome". Its bounds are the tests' waits, and grow
    // with them on a slow machine.
    platform::DevToolsBrowserTabs::Options options() const
    {
        platform::DevToolsBrowserTabs::Options options;
        options.profileFolders["Google Chrome"] = {profile()};
        options.scanProcesses = false;
        options.timeout = waitBound(std::chrono::seconds(10));
        options.navigationTimeout = waitBound(std::chrono::seconds(30));
        // A loaded machine may take its time to connect and to answer check-ins.
        options.watch.connectTimeout = waitBound(std::chrono::seconds(30));
        options.watch.answerTimeout = waitBound(std::chrono::seconds(30));
        return options;
    }

    // Opens a tab on `url`, brings it to the front and gives its id.
    std::string openTab(const std::string& url)
    {
        auto client = this->client();
        // The browser unescapes the address it is given; a fragment would not reach it as written.
        std::string escaped;
        for (const char c : url)
            escaped += c == '#' ? std::string("%23") : std::string(1, c);
        const auto reply = client.Put("/json/new?" + escaped);
        if (!reply || reply->status != 200)
            throw std::runtime_error("chromium opened no tab");
        const auto id = nlohmann::json::parse(reply->body).at("id").get<std::string>();
        client.Get("/json/activate/" + id);
        return id;
    }

    void closeTab(const std::string& id) { client().Get("/json/close/" + id); }
    // Runs `script` in the page the tab shows; the failure, if any.
    std::optional<std::string> runScript(const std::string& id, const std::string& script)
    {
        return platform::devtools::sendTabCommand(m_port, "/devtools/page/" + id, "Runtime.evaluate",
                                                  {{"expression", script}},
                                                  waitBound(std::chrono::seconds(10)));
    }
    // Closes every tab whose address holds `text`.
    void closeTabsAt(const std::string& text)
    {
        for (const auto& target : targets()) {
            if (target.value("url", std::string()).find(text) != std::string::npos)
                closeTab(target.value("id", std::string()));
        }
    }

    // The address the tab shows, or the empty text when it is gone.
    std::string tabUrl(const std::string& id) { return tabField(id, "url"); }
    // The title of the page the tab shows, or the empty text when it is gone.
    std::string tabTitle(const std::string& id) { return tabField(id, "title"); }

    // Whether the tab shows the shipped blocked page (in either of its languages), at whatever address.
    bool showsBlockedPage(const std::string& id)
    {
        const auto title = tabTitle(id);
        return title == "Blocked during your focus session" || title == "专注时段中已屏蔽";
    }

    // Waits until the tab shows `url`: as long as any wait, for a blocker may first connect and then
    // navigate, each within a bound of half that.
    bool waitForTabUrl(const std::string& id, const std::string& url)
    {
        return eventually([&] { return tabUrl(id) == url; });
    }

private:
    // The browser's targets as it lists them; none when it does not answer.
    nlohmann::json targets()
    {
        auto client = this->client();
        const auto reply = client.Get("/json/list");
        return reply ? nlohmann::json::parse(reply->body) : nlohmann::json::array();
    }

    std::string tabField(const std::string& id, const char* field)
    {
        for (const auto& target : targets()) {
            if (target.value("id", std::string()) == id)
                return target.value(field, std::string());
        }
        return {};
    }

    httplib::Client client() const
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_url_encode(false);
        client.set_connection_timeout(waitBound(std::chrono::seconds(10)));
        client.set_read_timeout(waitBound(std::chrono::seconds(10)));
        return client;
    }

    TempDir m_temporary;
    std::filesystem::path m_profile;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

} // namespace calmora::test
