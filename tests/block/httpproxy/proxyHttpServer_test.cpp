/*
 * Checks the proxy server's life from start() to shutdown(), the addresses and sockets it listens
 * on, and that curl receives the same bytes through it as directly. A successful start() keeps its
 * caller until shutdown, so serving runs on a separate thread, by way of startServing() or
 * RunningProxy; only the start that must fail is called on the test's own thread. LogCapture is
 * set up before the server in these tests, so the messages logged during start are caught as well.
 */
#include "ProxyTestSupport.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

namespace calmora::test {
namespace {

const std::string tunnelEstablished(ConnectHandler::tunnelEstablishedReply);

TEST(ProxyHttpServerTest, StartBlocksUntilShutdownAndStaysRunningAfterwards)
{
    LogCapture log;
    ProxyHttpServer server;
    EXPECT_FALSE(server.isRunning());
    std::atomic<bool> returned{false};
    std::thread serving;
    const int port = startServing(server, serving, returned);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(
        log.contains(spdlog::level::info, "start http server on port " + std::to_string(port) + " success"));
    // start() keeps its caller while the server serves: a request is answered in full meanwhile, after
    // which the caller is seen waiting inside start(), or would be seen returned.
    auto client = TestSocket::connectTo(port);
    client.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.receiveAll(), std::string(ConnectHandler::badRequestReply));
    EXPECT_TRUE(eventually([&] {
        // Either outcome ends the wait, a returned caller or a single serving thread seen waiting;
        // the check after it tells which one it was.
        const auto callers = threadsNamed(servingThreadName);
        return returned.load() || (callers.size() == 1 && threadWaits(callers.front()));
    }));
    EXPECT_FALSE(returned.load());

    server.shutdown();
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    serving.join();
    // isRunning() still says true after shutdown, so it cannot be used to tell whether the port is
    // open. The refused connection below shows that.
    EXPECT_TRUE(server.isRunning());
    EXPECT_THROW(TestSocket::connectTo(port), std::runtime_error);
}

TEST(ProxyHttpServerTest, PortInUseFailsAtOnce)
{
    LogCapture log;
    RunningProxy first;
    // The loops of one server share a port through several sockets, yet a second server must be
    // turned away instead of joining them.
    ProxyHttpServer second;
    second.start(first.port()); // returns, or the test hangs
    EXPECT_FALSE(second.isRunning());
    EXPECT_TRUE(log.contains(spdlog::level::err,
                             "start http server on port " + std::to_string(first.port()) + " failed"));
    EXPECT_FALSE(first.hasReturned());
}

TEST(ProxyHttpServerTest, ListensOnLoopbackOnly)
{
    LogCapture log;
    RunningProxy proxy;
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(::getifaddrs(&interfaces), 0);
    std::optional<in_addr> otherAddress;
    for (auto* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so that test has to come
        // before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (ntohl(address.s_addr) >> 24 != 127)
            otherAddress = address;
    }
    ::freeifaddrs(interfaces);
    if (!otherAddress)
        GTEST_SKIP() << "this machine has no address but loopback";

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    auto target = TestSocket::loopback(proxy.port());
    target.sin_addr = *otherAddress;
    EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
    ::close(fd);
}

// The sockets listening on `port` of 127.0.0.1, as the system lists them.
int listenersOnLoopbackPort(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == fmt::format("0100007F:{:04X}", port) && state == "0A")
            ++count;
    }
    return count;
}

TEST(ProxyHttpServerTest, EveryEventLoopListensOnThePortWithASocketOfItsOwn)
{
    LogCapture log;
    RunningProxy proxy;
    // Each socket of the shared port wakes only its own loop for a new connection.
    EXPECT_EQ(listenersOnLoopbackPort(proxy.port()),
              static_cast<int>(EventLoopGroup::onlineProcessorCount()));
}

TEST(ProxyHttpServerTest, ShutdownClosesOpenTunnels)
{
    LogCapture log;
    TestTarget target(TestTarget::echo);
    RunningProxy proxy;
    auto client = proxy.open(connectRequest(target.port()));
    // Waiting for the reply makes sure that the stop meets an established tunnel and not a
    // handshake still under way.
    ASSERT_EQ(client.receive(tunnelEstablished.size()), tunnelEstablished);
    proxy.stop();
    bool endSeen = false;
    client.receiveAll(&endSeen);
    // An orderly end and a reset both count as closed; a read that merely timed out leaves another
    // errno and fails.
    EXPECT_TRUE(endSeen || errno == ECONNRESET);
    EXPECT_TRUE(proxy.hasReturned());
}

// A program run in the background, killed and reaped on destruction.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& folder, std::vector<std::string> arguments)
    {
        // Everything is prepared before fork: the child of a threaded process may only make plain calls.
        const std::string workingFolder = folder.string();
        std::vector<char*> argv;
        // Taken by reference because argv points into these strings; pointers into loop copies
        // would dangle by the time of the exec.
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(workingFolder.c_str()) == 0)
                ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~ChildProcess()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
};

bool isListening(int port)
{
    try {
        // The temporary socket is gone at the end of the statement; only whether connectTo()
        // throws matters.
        TestSocket::connectTo(port);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class CurlThroughProxyTest : public ::testing::Test {
protected:
    // Runs curl for `url`, through the proxy when asked, and gives back what it saved.
    std::string fetch(const std::string& url, bool throughProxy, const std::string& extra = "")
    {
        const auto output = folder.path() / "out";
        // Without this, a failed second fetch could hand back the file the first one saved and
        // pass for a match.
        std::filesystem::remove(output);
        std::string command =
            "curl -sS --fail --max-time 30 --noproxy '' -o '" + output.string() + "' " + extra;
        // For a plain http address curl would normally send the proxy an ordinary GET;
        // --proxytunnel makes it use CONNECT there too.
        if (throughProxy)
            command += " --proxytunnel --proxy http://127.0.0.1:" + std::to_string(proxy.port());
        command += " '" + url + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::filesystem::exists(output) ? readFile(output) : std::string();
    }

    static std::string randomBytes(std::size_t size)
    {
        // The fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
        std::mt19937 generator(42);
        std::string data(size, '\0');
        for (auto& byte : data)
            byte = static_cast<char>(generator());
        return data;
    }

    TempDir folder;
    LogCapture log;
    RunningProxy proxy;
};

TEST_F(CurlThroughProxyTest, PlainHttpGivesTheSameBytesAsDirectly)
{
    const auto body = randomBytes(3u << 20);
    // A minimal web server: one answer per connection, whatever was asked.
    TestTarget web([&](TestSocket& connection) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            // Reads single bytes so as not to wait for anything past the empty line, as the
            // request's length is not known. An empty read means no more is coming, and the
            // connection is dropped unanswered.
            const auto more = connection.receive(1);
            if (more.empty())
                return;
            request += more;
        }
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
    });

    const auto url = "http://127.0.0.1:" + std::to_string(web.port()) + "/data";
    const auto direct = fetch(url, false);
    const auto proxied = fetch(url, true);
    EXPECT_TRUE(direct == body);
    EXPECT_TRUE(proxied == body);
    // Equal bytes alone would not show that the second fetch used the proxy; this logged request
    // line does.
    EXPECT_TRUE(
        log.contains(spdlog::level::info, "CONNECT 127.0.0.1:" + std::to_string(web.port()) + " HTTP/1.1"));
}

TEST_F(CurlThroughProxyTest, HttpsWithATrustedSelfSignedCertificateGivesTheSameBytesAsDirectly)
{
    const auto body = randomBytes(2u << 20);
    writeFile(folder.path() / "file.bin", body);
    const auto certificate = (folder.path() / "cert.pem").string();
    const auto key = (folder.path() / "key.pem").string();
    // -nodes leaves the key unencrypted, so the server starts without asking for a passphrase. The
    // address goes in as a subjectAltName because curl checks the host against it.
    const std::string makeCertificate =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + certificate + "' 2>/dev/null";
    ASSERT_EQ(std::system(makeCertificate.c_str()), 0);

    const int tlsPort = unusedLoopbackPort();
    // With -WWW the server resolves paths against its working folder, which is why file.bin is
    // written there and requested as /file.bin.
    ChildProcess tlsServer(folder.path(),
                           {"openssl", "s_server", "-quiet", "-WWW", "-accept",
                            "127.0.0.1:" + std::to_string(tlsPort), "-cert", certificate, "-key", key});
    ASSERT_TRUE(eventually([&] { return isListening(tlsPort); }));

    const auto url = "https://127.0.0.1:" + std::to_string(tlsPort) + "/file.bin";
    const auto trust = "--cacert '" + certificate + "'";
    EXPECT_TRUE(fetch(url, false, trust) == body);
    // curl still verifies the certificate here, so this passes only if the TLS handshake crosses
    // the proxy unaltered.
    EXPECT_TRUE(fetch(url, true, trust) == body);
    EXPECT_TRUE(log.contains(spdlog::level::info, "Connected to 127.0.0.1:" + std::to_string(tlsPort)));
}

} // namespace
} // namespace calmora::test
