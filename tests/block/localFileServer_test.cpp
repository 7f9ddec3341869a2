// The helper's local HTTP server over real HTTP on 127.0.0.1: its two routes, what it refuses, and
// that it starts and stops cleanly.
#include "block/LocalFileServer.h"

#include "support/TempDir.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace calmora;

namespace {

class LocalFileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(html);
        test::writeFile(html / "blocked.html", "<html>blocked</html>");
        test::writeFile(html / "background.png", std::string("\x89PNG\r\n\x1a\n", 8));
        test::writeFile(html / "current.pac", "function FindProxyForURL(url, host) {}");
        test::writeFile(html / "notes.TXT", "plain");
        test::writeFile(html / "data.bin", "raw");
        test::writeFile(root.path() / "secret.txt", "outside");
        std::filesystem::create_directory_symlink(root.path(), html / "up");
        std::filesystem::create_symlink(root.path() / "secret.txt", html / "link-out");
        std::filesystem::create_symlink(html / "blocked.html", html / "link-in");
        std::filesystem::create_directory(html / "sub");
        ASSERT_EQ(server.start(), std::nullopt);
        ASSERT_GT(server.boundPort(), 0);
    }

    httplib::Result get(const std::string& path)
    {
        httplib::Client client("127.0.0.1", server.boundPort());
        client.set_url_encode(false);
        client.set_connection_timeout(std::chrono::seconds(10));
        client.set_read_timeout(std::chrono::seconds(10));
        return client.Get(path);
    }

    test::TempDir root;
    std::filesystem::path html = root.path() / "html";
    LocalFileServer server{0, html};
};

TEST_F(LocalFileServerTest, ServesFilesOfTheFolderWithTheirTypeAndLength)
{
    struct Case {
        std::string path;
        std::string type;
        std::string body;
    };
    const Case cases[] = {
        {"/html/blocked.html", "text/html; charset=utf-8", "<html>blocked</html>"},
        {"/html/background.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"/html/current.pac", "application/x-ns-proxy-autoconfig", "function FindProxyForURL(url, host) {}"},
        {"/html/notes.TXT", "text/plain; charset=utf-8", "plain"},
        {"/html/data.bin", "application/octet-stream", "raw"},
        {"/html/blocked%2Ehtml", "text/html; charset=utf-8", "<html>blocked</html>"},
        {"/html/blocked.html?from=x", "text/html; charset=utf-8", "<html>blocked</html>"},
    };
    for (const auto& c : cases) {
        const auto reply = get(c.path);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, 200) << c.path;
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(c.body.size())) << c.path;
        EXPECT_EQ(reply->body, c.body) << c.path;
    }
}

TEST_F(LocalFileServerTest, RefusesEveryNameThatLeavesTheFolderOrIsNoPlainFile)
{
    for (const std::string path :
         {"/html/..", "/html/.", "/html/%2e%2e", "/html/%2E%2E/secret.txt", "/html/..%2Fsecret.txt",
          "/html/%2e%2e%2fsecret.txt", "/html/up%2Fsecret.txt", "/html/up/secret.txt",
          "/html/..%5Csecret.txt", "/html/%00", "/html/blocked.html%00.png", "/html/%252e%252e",
          "/html/link-out", "/html/link-in", "/html/sub", "/html/missing.html", "/html/../secret.txt",
          "/secret.txt", "/html"}) {
        const auto reply = get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
        EXPECT_EQ(reply->body.find("outside"), std::string::npos) << path;
    }
}

TEST_F(LocalFileServerTest, AnEmptyNameServesTheFirstDefaultDocumentThatExists)
{
    EXPECT_EQ(get("/html/")->status, 404);
    test::writeFile(html / "default.html", "default");
    EXPECT_EQ(get("/html/")->body, "default");
    test::writeFile(html / "index.html", "index");
    const auto reply = get("/html/");
    EXPECT_EQ(reply->body, "index");
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(LocalFileServerTest, HelloNamesTheRequestEscaped)
{
    auto reply = get("/hello");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(reply->body.starts_with("<html><meta charset=\"UTF-8\"><body>You asked for GET /hello"))
        << reply->body;
    EXPECT_TRUE(reply->body.ends_with("</body></html>"));

    reply = get("/hello?name=%3Cscript%3Ealert(1)%3C/script%3E&x=%22%27");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.find("<script>"), std::string::npos) << reply->body;
    EXPECT_NE(reply->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << reply->body;
    EXPECT_NE(reply->body.find("&quot;&#39;"), std::string::npos) << reply->body;
}

TEST(LocalFileServer, ListensOnLoopbackOnlyAndStopsCleanly)
{
    test::TempDir folder;
    LocalFileServer server(0, folder.path());
    ASSERT_EQ(server.start(), std::nullopt);
    const int port = server.boundPort();
    EXPECT_EQ(server.start(), std::nullopt) << "a second start keeps the running server";
    EXPECT_EQ(server.boundPort(), port);

    // Taken port: the second server says why it could not start.
    LocalFileServer rival(port, folder.path());
    const auto error = rival.start();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("127.0.0.1:" + std::to_string(port)), std::string::npos) << *error;

    server.stop();
    server.stop();
    EXPECT_EQ(server.boundPort(), 0);
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    EXPECT_FALSE(client.Get("/hello"));

    LocalFileServer never(0, folder.path());
    never.stop();
}

} // namespace
