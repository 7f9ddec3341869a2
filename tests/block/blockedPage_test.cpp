// The shipped blocked page: served with its picture by the local server, in the language of the
// helper's setting, asking nothing of any other host.
#include "block/BlockedPageInPlace.h"
#include "block/LocalFileServer.h"

#include "HeadlessChromium.h"
#include "platform/Base64.h"
#include "platform/Utf8Text.h"
#include "records/Configuration.h"
#include "support/TempDir.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <regex>

using namespace calmora;

namespace {

// Checks the shipped blocked page along its two ways to a browser: fetched from LocalFileServer,
// and built as one self-contained text by blockedPageInPlace. The fixture copies the page and its
// picture into a temporary folder and serves that folder, with the language coming from the shared
// Configuration. In place, the language is an argument and the picture is embedded in the page.
// The remaining tests feed small hand-written pages to the embedding and language-marking steps,
// to pin down what is rewritten and what stays as it was.
const std::filesystem::path kResources = std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../resources";

class BlockedPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copies the real resources, so a change to the shipped page that breaks these
        // expectations shows up here.
        for (const char* name : {"blocked.html", "background.png"})
            std::filesystem::copy_file(kResources / name, html.path() / name);
        ASSERT_EQ(server.start(), std::nullopt);
    }
    // The shared configuration outlives the test, so a language set here would carry over into the
    // next one.
    void TearDown() override { Configuration::setShared(nullptr); }

    // Installs a whole new configuration, so every setting but the language is at its default.
    static void setLanguage(const std::string& language)
    {
        auto settings = std::make_shared<Configuration>();
        settings->language = language;
        Configuration::setShared(settings);
    }
    std::string address() const
    {
        return "http://127.0.0.1:" + std::to_string(server.boundPort()) + "/html/blocked.html";
    }

    test::TempDir html;
    // Port 0 lets the system pick a free one, which boundPort() gives once the server has started.
    // Declared after the folder it serves, the server is destroyed before it.
    LocalFileServer server{0, html.path()};
};

TEST_F(BlockedPage, ServedWithItsPictureInBothLanguagesWithoutOutsideAddresses)
{
    httplib::Client client("127.0.0.1", server.boundPort());
    const auto page = client.Get("/html/blocked.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Both languages' texts are in the one page whatever the setting; the root element's language,
    // checked in the next test, is what differs.
    EXPECT_NE(page->body.find("This site is blocked for now"), std::string::npos);
    EXPECT_NE(page->body.find("此网站暂时无法访问"), std::string::npos);
    EXPECT_NE(page->body.find("url(\"background.png\")"), std::string::npos);
    EXPECT_FALSE(std::regex_search(page->body, std::regex(R"((https?:)?//[A-Za-z0-9])")))
        << "no outside request";

    const auto picture = client.Get("/html/background.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    // The PNG signature holds a byte above 127, a CR LF pair and a lone LF, so it would not
    // survive being treated as text on the way.
    EXPECT_TRUE(picture->body.starts_with("\x89PNG\r\n\x1a\n"));
}

TEST_F(BlockedPage, ABrowserShowsItInTheLanguageOfTheSetting)
{
    test::HeadlessChromium browser;
    // Traditional Chinese gets the English page: zh-Hans alone selects Chinese, with no fallback
    // between the two scripts.
    const struct {
        const char* setting;
        const char* markup;
        const char* title;
    } cases[] = {
        {"zh-Hans", "<html lang=\"zh-Hans\">", "专注时段中已屏蔽"},
        {"en-US", "<html lang=\"en\">", "Blocked during your focus session"},
        {"zh-Hant", "<html lang=\"en\">", "Blocked during your focus session"},
    };
    for (const auto& entry : cases) {
        // Set while the server is running, so the markup below shows that the language is read for
        // each request.
        setLanguage(entry.setting);
        httplib::Client client("127.0.0.1", server.boundPort());
        const auto page = client.Get("/html/blocked.html");
        ASSERT_TRUE(page);
        EXPECT_NE(page->body.find(entry.markup), std::string::npos) << entry.setting;

        const auto tab = browser.openTab(address());
        // Polled, because the tab exists before its page has loaded and taken its title.
        EXPECT_TRUE(test::eventually([&] { return browser.tabTitle(tab) == entry.title; }))
            << entry.setting << ": " << browser.tabTitle(tab);
    }
}

// Shown in place of a blocked site's page, the page runs as that site: its picture must come inside it.
TEST_F(BlockedPage, ShownInPlaceItCarriesItsPictureAndTheLanguageOfTheSetting)
{
    const auto page = blockedPageInPlace(html.path() / "blocked.html", "zh-Hans");
    ASSERT_TRUE(page);
    const auto picture = test::readFile(html.path() / "background.png");
    EXPECT_NE(page->find("url(\"data:image/png;base64," + platform::base64Encode(picture) + "\")"),
              std::string::npos);
    // The file name must be gone altogether: a relative address left behind would be asked of the
    // blocked site, as which the page runs.
    EXPECT_EQ(page->find("background.png"), std::string::npos);
    EXPECT_NE(page->find("<html lang=\"zh-Hans\">"), std::string::npos);
    EXPECT_EQ(blockedPageInPlace(html.path() / "missing.html", "en"), std::nullopt);
}

TEST(PageInPlace, OnlyPicturesOfItsOwnFolderGoInside)
{
    test::TempDir root;
    const auto folder = root.path() / "html";
    std::filesystem::create_directories(folder);
    // One byte keeps the expected text short: "A" is 0x41, which base64 writes as "QQ==".
    test::writeFile(folder / "a.png", "A");
    test::writeFile(folder / "notes.txt", "N");
    test::writeFile(root.path() / "outside.png", "O");
    // Its name lies in the folder but its target does not, so a check of the name alone would let
    // it in.
    std::filesystem::create_symlink(root.path() / "outside.png", folder / "linked.png");
    // The first three differ in quotes, blanks and letter case, and all come out in the same
    // double-quoted form. The others must come back unchanged: a missing file, one that is no
    // picture, two ways out of the folder, and a picture already embedded.
    const struct {
        const char* style;
        const char* carried;
    } cases[] = {
        {"url(\"a.png\")", "url(\"data:image/png;base64,QQ==\")"},
        {"url('a.png')", "url(\"data:image/png;base64,QQ==\")"},
        {"URL( a.png )", "url(\"data:image/png;base64,QQ==\")"},
        {"url(missing.png)", "url(missing.png)"},
        {"url(notes.txt)", "url(notes.txt)"},
        {"url(../outside.png)", "url(../outside.png)"},
        {"url(linked.png)", "url(linked.png)"},
        {"url(\"data:image/png;base64,QQ==\")", "url(\"data:image/png;base64,QQ==\")"},
    };
    for (const auto& entry : cases) {
        // Without an html element there is nothing to mark with the language, so any difference
        // comes from the url() alone.
        test::writeFile(folder / "page.html", std::string("<p style='background: ") + entry.style + "'>");
        EXPECT_EQ(blockedPageInPlace(folder / "page.html", "en"),
                  std::string("<p style='background: ") + entry.carried + "'>")
            << entry.style;
    }
}

TEST(PageLanguage, TheRootElementsLanguageIsSetOrAdded)
{
    // A page is the person's own file, of any size: a root tag of a mebibyte is marked, or left as it
    // is when it never closes, within the stack of a server's worker.
    const std::string long_(1024 * 1024, 'a');
    // An existing lang is replaced where it stands, whatever its case or quoting; a missing one is
    // added right after the tag name. Near misses stay untouched: xml:lang is another attribute
    // and htmlx another element. In "<html/><html lang=en>" the first tag alone is marked.
    const struct {
        std::string page;
        std::string marked;
    } cases[] = {
        {"<!DOCTYPE html><html><body>x</body></html>",
         "<!DOCTYPE html><html lang=\"zh-Hans\"><body>x</body></html>"},
        {"<HTML LANG='en' class=\"a\">", "<HTML lang=\"zh-Hans\" class=\"a\">"},
        {"<html data-x=\"1\" lang=en>", "<html data-x=\"1\" lang=\"zh-Hans\">"},
        {"<html xml:lang=\"en\">", "<html lang=\"zh-Hans\" xml:lang=\"en\">"},
        {"<htmlx><p lang=\"en\">", "<htmlx><p lang=\"en\">"},
        {"plain text", "plain text"},
        {"<html\tLang = \"en\n\">", "<html lang=\"zh-Hans\">"},
        {"<html lang=\"en>", "<html lang=\"zh-Hans\">"},
        {"<html/><html lang=en>", "<html lang=\"zh-Hans\"/><html lang=en>"},
        {"<html " + long_, "<html " + long_},
        {"<html data-x=\"" + long_ + "\" LANG=en>", "<html data-x=\"" + long_ + "\" lang=\"zh-Hans\">"},
        {"<html lang='" + long_ + "'>", "<html lang=\"zh-Hans\">"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(LocalFileServer::withPageLanguage(entry.page, "zh-Hans"), entry.marked)
            << platform::boundedExcerpt(entry.page, 80);
    EXPECT_EQ(LocalFileServer::pageLanguageFor("zh-Hans"), "zh-Hans");
    // The match is exact: "zh-hans" differs from "zh-Hans" in one letter's case and still gives
    // English.
    for (const char* other : {"en-US", "zh-hans", "zh", ""})
        EXPECT_EQ(LocalFileServer::pageLanguageFor(other), "en") << other;
}

} // namespace
