// The account pages' rules that need no widget: the form checks, the tutorial's page index and buttons,
// the WeChat sign-in address.
#include "screens/account/AccountForms.h"
#include "screens/account/TutorialPages.h"
#include "screens/account/WechatSignInAddress.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace calmora {
namespace {

// Turns "no message" into an empty string, so a table row can expect "" for accepted input.
// Returning std::string also makes the comparison one of text, not of pointers.
std::string keyOf(const std::optional<FormMessage>& message)
{
    return message ? message->key : "";
}

TEST(ValidateLoginFields, FirstMessageThatAppliesInOrder)
{
    struct Case {
        const char* email;
        const char* password;
        const char* message;
    };
    // The order is empty email, malformed email, empty password. So "ada" with no password is told
    // about the email, and the password is mentioned once the address passes.
    const Case cases[] = {
        {"", "", "Email can't be empty"}, // both empty: only the first
        {"", "secret", "Email can't be empty"},
        {"ada", "", "Invalid email"},
        {" ada@example.com", "secret", "Invalid email"}, // nothing is trimmed
        {"ada@example.com ", "secret", "Invalid email"},
        {"ada@example.c", "secret", "Invalid email"}, // one letter after the last dot
        {"ada@example.co", "", "Password can't be empty"},
        {"ada@example.co", " ", ""}, // a blank is a password
        {"a.b+c@mail.example.org", "secret", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyOf(validateLoginFields(QString::fromUtf8(c.email), QString::fromUtf8(c.password))),
                  c.message)
            << c.email << " / " << c.password;
}

TEST(ValidateSignupFields, EmptyFieldsComeBeforeTheEmailCheck)
{
    struct Case {
        const char* first;
        const char* last;
        const char* email;
        const char* password;
        const char* message;
    };
    // The first row has both an empty name and a bad address and must report the empty field.
    // Login differs: there a malformed email is reported before an empty password.
    const Case cases[] = {
        {"", "Li", "not an address", "pw", "Fields should not be empty"},
        {"Bo", "", "bo@example.com", "pw", "Fields should not be empty"},
        {"Bo", "Li", "", "pw", "Fields should not be empty"},
        {"Bo", "Li", "bo@example.com", "", "Fields should not be empty"},
        {"Bo", "Li", "bo@example", "pw", "Email is invalid"},
        {" ", "  ", "bo@example.com", "pw", ""}, // blank names count as filled
        {"Bo", "Li", "bo@example.com", "pw", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyOf(validateSignupFields(QString::fromUtf8(c.first), QString::fromUtf8(c.last),
                                             QString::fromUtf8(c.email), QString::fromUtf8(c.password))),
                  c.message)
            << c.first << "/" << c.last << "/" << c.email;
    const auto empty = validateSignupFields({}, {}, {}, {});
    // Stops the test here if no message came back, since the next line dereferences it.
    ASSERT_TRUE(empty);
    EXPECT_STREQ(empty->comment, "Signup local check");
}

TEST(TutorialPages, IndexIsClampedAndButtonsFollowThePage)
{
    struct Case {
        int requested;
        int shown;
        bool previous;
        bool next;
        bool start;
    };
    // Requests outside 0 to 2 land on the nearest end: -5 shows page 0, 99 shows page 2. The last
    // page swaps the next button for start, and the first has no previous.
    const Case cases[] = {
        {-5, 0, false, true, false}, {0, 0, false, true, false}, {1, 1, true, true, false},
        {2, 2, true, false, true},   {3, 2, true, false, true},  {99, 2, true, false, true},
    };
    const int count = static_cast<int>(tutorialPageContents().size());
    // The table is written for three pages, and the lookups by index below rely on them too, so
    // another count ends the test at once.
    ASSERT_EQ(count, 3);
    for (const auto& c : cases) {
        const int shown = clampTutorialIndex(c.requested, count);
        EXPECT_EQ(shown, c.shown) << c.requested;
        // Takes the clamped index, not the requested one; the buttons belong to the page that is
        // shown.
        const TutorialButtons buttons = tutorialButtonsFor(shown, count);
        EXPECT_EQ(buttons.previous, c.previous) << c.requested;
        EXPECT_EQ(buttons.next, c.next) << c.requested;
        EXPECT_EQ(buttons.start, c.start) << c.requested;
    }
    // Image numbers follow the index from zero, so the second page has number 1.
    EXPECT_STREQ(tutorialPageContents()[1].image, "tutorial_page1");
    EXPECT_STREQ(tutorialPageContents()[2].title, "Tracking Your Progress");
}

TEST(WechatSignInAddress, CarriesTheAppTheCallbackAndTheState)
{
    ServiceSettings settings;
    settings.webApiBase = "https://api.example.com";
    settings.wechatQrConnectBase = "https://qr.example.com";
    settings.wechatAppId = "wx0123456789abcdef";
    const auto address = wechatSignInAddress(settings, "3f9c0e7a1b2d4c5e6f708192a3b4c5d6");
    ASSERT_TRUE(address);
    // Comparing the whole text fixes the order of the parameters as well as their values. The
    // callback is webApiBase plus a fixed path, and its colon and slashes stay unescaped even in
    // the fully encoded form.
    EXPECT_EQ(address->toString(QUrl::FullyEncoded),
              "https://qr.example.com/connect/qrconnect?appid=wx0123456789abcdef"
              "&redirect_uri=https://api.example.com/user/login/wechat/callback"
              "&response_type=code&scope=snsapi_login&state=3f9c0e7a1b2d4c5e6f708192a3b4c5d6");

    // Rows are an empty base, plain http, an empty app id and text that is no address. The first
    // row spells out std::pair to give the list its element type.
    for (const auto& [base, appId] : {std::pair{"", "wx1"},
                                      {"http://qr.example.com", "wx1"},
                                      {"https://qr.example.com", ""},
                                      {"not a url", "wx1"}}) {
        // The web API base keeps its valid value from above, so each refusal comes from the base
        // or app id set here.
        settings.wechatQrConnectBase = base;
        settings.wechatAppId = appId;
        EXPECT_FALSE(wechatSignInAddress(settings, "state")) << base << " " << appId;
    }
}

} // namespace
} // namespace calmora
