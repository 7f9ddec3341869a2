// The password reset page against the stand-in service over loopback.
#include "AccountTestSupport.h"

#include "app/controls/GreenButton.h"
#include "app/controls/StyleTextField.h"
#include "screens/account/RecoverPasswordViewController.h"

#include <QTest>

#include <gtest/gtest.h>

namespace calmora::test {
namespace {

using RecoverPasswordPageTest = AccountPageTest;

// Covers the reset form from address check to service reply. Typing alone switches the button; a
// click disables it, sends one request, and on success raises an alert through the page's dialogs.
// The button comes back after success and failure alike, so the tests wait with backgroundWorkDone
// before looking at it again.
TEST_F(RecoverPasswordPageTest, TheButtonFollowsTheAddressCheck)
{
    auto& reset = show<RecoverPasswordViewController>(QStringLiteral("RecoverPassword"));
    EXPECT_FALSE(reset.continueButton->isEnabled());
    // The valid address stands between invalid ones, so the button has to switch on and off again.
    // A trailing space is not trimmed away, and a one-letter ending such as ".c" is refused.
    for (const auto& [text, acceptable] : {std::pair{"ada", false},
                                           {"ada@example.com", true},
                                           {"ada@example.com ", false},
                                           {"ada@example.c", false},
                                           {"", false}}) {
        reset.emailTextField->setText(QString::fromUtf8(text));
        EXPECT_EQ(reset.continueButton->isEnabled(), acceptable) << text;
    }
}

TEST_F(RecoverPasswordPageTest, TheRequestReachesTheServiceAndItsAlertGoesThroughTheDialogs)
{
    auto& reset = show<RecoverPasswordViewController>(QStringLiteral("RecoverPassword"));
    reset.emailTextField->setText(QStringLiteral("ada@example.com"));
    // The second round shows that the form can be sent again unchanged: requests and alerts both
    // count 1, then 2.
    for (int click = 1; click <= 2; ++click) {
        QTest::mouseClick(reset.continueButton, Qt::LeftButton);
        EXPECT_FALSE(reset.continueButton->isEnabled());
        ASSERT_TRUE(backgroundWorkDone(&reset));
        EXPECT_EQ(requestCount("/dbconnections/change_password"), static_cast<std::size_t>(click));
        EXPECT_EQ(dialogs->alerts.size(), static_cast<qsizetype>(click));
        EXPECT_TRUE(reset.continueButton->isEnabled()) << "back once the alert is closed";
    }
    EXPECT_EQ(dialogs->alerts.front(), QStringLiteral("A reset password email is sent to you. | "
                                                      "Please check your email and do as instructed."));
    // The latest request is the one from the second click.
    const auto body = nlohmann::json::parse(standin->requests().back().body);
    EXPECT_EQ(body["email"], "ada@example.com");
    EXPECT_EQ(reset.emailTextField->text(), QStringLiteral("ada@example.com"));
}

TEST_F(RecoverPasswordPageTest, AFailedRequestOnlyBringsTheButtonBack)
{
    standin->scriptReply("POST", "/dbconnections/change_password", 500, R"({"error": "server_error"})");
    auto& reset = show<RecoverPasswordViewController>(QStringLiteral("RecoverPassword"));
    reset.emailTextField->setText(QStringLiteral("ada@example.com"));
    QTest::mouseClick(reset.continueButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&reset));
    // Unlike the sign-in page with its error line, a failure here raises no alert; the enabled
    // button is the sign that it is over.
    EXPECT_TRUE(dialogs->alerts.isEmpty());
    EXPECT_TRUE(reset.continueButton->isEnabled());

    QTest::mouseClick(reset.returnToLoginButton, Qt::LeftButton);
    EXPECT_EQ(window->topPageId(), QStringLiteral("Login"));
}

} // namespace
} // namespace calmora::test
