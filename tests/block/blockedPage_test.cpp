// The shipped blocked page: served with its picture by the local server, in both languages, asking
// nothing of any other host.
#include "block/LocalFileServer.h"

#include "support/TempDir.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <regex>

using namespace calmora;

namespace {

const std::filesystem::path kResources = std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../resources";

TEST(BlockedPage, ServedWithItsPictureInBothLanguagesWithoutOutsideAddresses)
{
    test::TempDir html;
    for (const char* name : {"blocked.html", "background.png"})
        std::filesystem::copy_file(kResources / name, html.path() / name);
    LocalFileServer server(0, html.path());
    ASSERT_EQ(server.start(), std::nullopt);
    httplib::Client client("127.0.0.1", server.boundPort());

    const auto page = client.Get("/html/blocked.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("This site is blocked for now"), std::string::npos);
    EXPECT_NE(page->body.find("此网站暂时无法访问"), std::string::npos);
    EXPECT_NE(page->body.find("url(\"background.png\")"), std::string::npos);
    EXPECT_FALSE(std::regex_search(page->body, std::regex(R"((https?:)?//[A-Za-z0-9])")))
        << "no outside request";

    const auto picture = client.Get("/html/background.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_TRUE(picture->body.starts_with("\x89PNG\r\n\x1a\n"));
}

} // namespace
