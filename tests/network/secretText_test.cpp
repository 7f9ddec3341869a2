// What standard output and the log show of a reply: secrets shortened at any depth, and of a long
// reply only its beginning, written out again without reading the rest into memory.
#include "network/SecretText.h"
#include "support/HeapUse.h"

#include <gtest/gtest.h>

using namespace calmora;

namespace {

struct ShownCase {
    const char* name;
    std::string body;
    std::string shown;
};

TEST(SecretText, SecretsAreShortenedAtAnyDepthAndTheRestIsLeftAsItCame)
{
    const std::vector<ShownCase> cases = {
        {"members keep their order, the text is written compact",
         R"({"user": {"password": "hunter22"}, "access_token": "abcdefghijkl",)"
         R"( "list": [{"id_token": "zyxwvutsr"}, 7], "n": 1.5e1, "ok": true, "none": null})",
         R"({"user":{"password":"..."},"access_token":"abcdef...","list":[{"id_token":"zyxwvu..."},7],)"
         R"("n":15.0,"ok":true,"none":null})"},
        {"a secret member's container is read for secrets of its own",
         R"({"password": {"client_secret": "s3", "note": "x"}, "refreshToken": 42})",
         R"({"password":{"client_secret":"...","note":"x"},"refreshToken":42})"},
        {"an array at the top", R"([{"clientSecret": "s"}, "tail"])", R"([{"clientSecret":"..."},"tail"])"},
        {"escapes and characters beyond ASCII survive",
         R"({"idToken": "t\"quoted\"", "text": "caf\u00e9 \n end"})",
         "{\"idToken\":\"t\\\"quot...\",\"text\":\"caf\xC3\xA9 \\n end\"}"},
        {"JSON without secrets stays as it came", "{ \"a\" : [1, 2.50] }", "{ \"a\" : [1, 2.50] }"},
        {"text that is not JSON stays as it came", R"({"password": "hunter22")",
         R"({"password": "hunter22")"},
        {"nothing at all", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withSecretsShortened(c.body), c.shown);
        EXPECT_EQ(shownReplyExcerpt(c.body), c.shown);
    }
}

TEST(SecretText, OfALongReplyOnlyTheBeginningIsShownWithTheReplysLength)
{
    const std::string token(40, 't');
    std::string manySites = "[1";
    for (int i = 0; i < 500'000; ++i)
        manySites += ",1";
    manySites += "]";
    // A secret within the excerpt is shortened whatever follows it, and the rest is not read.
    const std::string body = R"({"access_token":")" + token + R"(","sites":)" + manySites + "}";
    const std::string written = R"({"access_token":"tttttt...","sites":)" + manySites;
    std::string shown;
    {
        test::HeapUse use;
        shown = shownReplyExcerpt(body, 60);
        if (test::HeapUse::isCounted()) {
            EXPECT_LT(use.peak(), 64 * 1024);
        }
    }
    EXPECT_EQ(shown, written.substr(0, 60) + "... (" + std::to_string(body.size()) + " bytes)");

    // A text value longer than the excerpt is cut where a character begins.
    const std::string accented = R"({"name":")" + std::string(500'000, 'x') + "\xC3\xA9\"}";
    EXPECT_EQ(shownReplyExcerpt(accented.substr(0, 9) + "\xC3\xA9" + accented.substr(9), 10),
              "{\"name\":\"... (" + std::to_string(accented.size() + 2) + " bytes)");
    EXPECT_EQ(shownReplyExcerpt(accented, 12),
              "{\"name\":\"xxx... (" + std::to_string(accented.size()) + " bytes)");

    // Text that is not JSON is cut as it is.
    const std::string notJson = "<html>" + std::string(1000, 'h');
    EXPECT_EQ(shownReplyExcerpt(notJson, 8), "<html>hh... (1006 bytes)");
}

} // namespace
