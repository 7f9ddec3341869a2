// The sign-up page against the stand-in service over loopback and the real helper program.
#include "AccountTestSupport.h"

#include "app/controls/GreenButton.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/StyleTextField.h"
#include "screens/account/SignupViewController.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace calmora::test {
namespace {

class SignupPageTest : public AccountPageTest {
protected:
    SignupViewController& page() { return show<SignupViewController>(QStringLiteral("Signup")); }

    static void fill(SignupViewController& signup, const QString& email, const QString& password)
    {
        signup.firstNameField->setText(QStringLiteral("Bo"));
        signup.lastNameField->setText(QStringLiteral("Li"));
        signup.emailField->setText(email);
        signup.passwordField->setFocus();
        QTest::keyClicks(signup.passwordField, password);
    }
};

TEST_F(SignupPageTest, CreatesTheAccountSignsItInAndRemembersIt)
{
    RunningHelper helper;
    ASSERT_TRUE(helper.answers());
    auto& signup = page();
    EXPECT_FALSE(signup.signupButton->isEnabled());
    fill(signup, QStringLiteral("bo@example.com"), QStringLiteral("Secret-123"));
    ASSERT_TRUE(signup.signupButton->isEnabled());
    QTest::keyClick(signup.passwordField, Qt::Key_Return);
    // Set within the key event itself, before any answer can arrive, which is what lets the page
    // ignore the next Enter.
    EXPECT_TRUE(signup.isSigningUp());
    QTest::keyClick(signup.passwordField, Qt::Key_Return); // a second Enter meanwhile starts nothing

    ASSERT_TRUE(eventuallyOnGui([&] { return !window->calls.empty(); }));
    EXPECT_EQ(window->calls, (std::vector<std::string>{"showSidebar", "showMainPages"}));
    // Two presses of Enter, one request.
    EXPECT_EQ(requestCount("/dbconnections/signup"), 1u);
    const std::string userId = User::current()->userId();
    EXPECT_TRUE(userId.starts_with("auth0|"));
    EXPECT_EQ(User::current()->userInfo()->email, "bo@example.com");
    EXPECT_EQ(User::readCurrentUserId(), userId) << "remembered, though the page has no remember-me box";
    EXPECT_TRUE(eventually(
        [&] { return RunningHelper::log().find("reload userId: " + userId) != std::string::npos; }));
    // The sign-up sent the names the way the identity service keeps them.
    std::string sent;
    // Picked out by its path, because the sign-in after the sign-up sends further requests and the
    // last one is not this.
    for (const auto& request : standin->requests())
        if (request.path == "/dbconnections/signup")
            sent = request.body;
    const auto body = nlohmann::json::parse(sent);
    EXPECT_EQ(body["given_name"], "Bo");
    // The full name is the first and last name joined by a space: "Bo" and "Li" give "Bo Li".
    EXPECT_EQ(body["name"], "Bo Li");
}

TEST_F(SignupPageTest, ATakenAddressShowsTheServicesMessage)
{
    // The address is registered beforehand, so the service itself refuses the sign-up and no
    // scripted reply is needed.
    standin->createUser("bo@example.com", "Secret-123");
    auto& signup = page();
    fill(signup, QStringLiteral("bo@example.com"), QStringLiteral("Other-456"));
    QTest::mouseClick(signup.signupButton, Qt::LeftButton);
    EXPECT_FALSE(signup.signupButton->isEnabled());
    ASSERT_TRUE(backgroundWorkDone(&signup));
    EXPECT_TRUE(signup.errorMessageField->isVisibleTo(&signup));
    EXPECT_EQ(signup.errorMessageField->text(), QStringLiteral("Invalid sign up"));
    EXPECT_TRUE(signup.signupButton->isEnabled());
    EXPECT_TRUE(window->calls.empty());
    // A refused sign-up must end there: no sign-in is tried, not even with the password just
    // typed.
    EXPECT_EQ(requestCount("/oauth/token"), 0u);
}

TEST_F(SignupPageTest, AnErrorPageOfTheServiceShowsAsPlainText)
{
    standin->scriptReply("POST", "/dbconnections/signup", 502,
                         "<html><h1>502 Bad Gateway</h1><img src=\"file:///etc/hostname\"></html>",
                         "text/html");
    auto& signup = page();
    fill(signup, QStringLiteral("bo@example.com"), QStringLiteral("Secret-123"));
    QTest::mouseClick(signup.signupButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&signup));
    ASSERT_TRUE(signup.errorMessageField->isVisibleTo(&signup));
    // The format is what decides here, since a label's text() would hold the same markup if it
    // were rendered.
    EXPECT_EQ(signup.errorMessageField->textFormat(), Qt::PlainText);
}

TEST_F(SignupPageTest, AWeakPasswordShowsTheRuleItBreaks)
{
    auto& signup = page();
    fill(signup, QStringLiteral("bo@example.com"), QStringLiteral("short"));
    QTest::mouseClick(signup.signupButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&signup));
    // Only the first word is compared, so the test does not depend on the wording of the
    // particular rule.
    EXPECT_TRUE(signup.errorMessageField->text().startsWith(QStringLiteral("Password")))
        << signup.errorMessageField->text().toStdString();
}

TEST_F(SignupPageTest, ASignInThatFailsAfterTheSignUpLeadsToTheSignInPage)
{
    // Only the token request fails; the account has been created by then. Sending the form again
    // would be refused as a taken address, so the sign-in page is the way on.
    standin->scriptReply("POST", "/oauth/token", 503, R"({"error": "temporarily_unavailable"})");
    auto& signup = page();
    fill(signup, QStringLiteral("bo@example.com"), QStringLiteral("Secret-123"));
    QTest::mouseClick(signup.signupButton, Qt::LeftButton);
    ASSERT_TRUE(eventuallyOnGui([&] { return !window->calls.empty(); }));
    EXPECT_EQ(window->calls, std::vector<std::string>{"showLoginPage"});
    EXPECT_FALSE(signup.errorMessageField->isVisibleTo(&signup)) << "no message";
    EXPECT_FALSE(std::filesystem::exists(currentUserFile()));
    EXPECT_EQ(requestCount("/dbconnections/signup"), 1u);
}

TEST_F(SignupPageTest, EnterMovesThroughTheFieldsAndTheLocalCheckShowsFirst)
{
    auto& signup = page();
    signup.firstNameField->setFocus();
    QTest::keyClick(signup.firstNameField, Qt::Key_Return);
    EXPECT_TRUE(signup.lastNameField->hasFocus());
    QTest::keyClick(signup.lastNameField, Qt::Key_Return);
    EXPECT_TRUE(signup.emailField->hasFocus());
    QTest::keyClick(signup.emailField, Qt::Key_Return);
    EXPECT_TRUE(signup.passwordField->hasFocus());
    EXPECT_FALSE(signup.errorMessageField->isVisibleTo(&signup));

    // Every field is still empty and the button is disabled, yet Enter in the last field runs the
    // check and shows its message.
    QTest::keyClick(signup.passwordField, Qt::Key_Return);
    EXPECT_EQ(signup.errorMessageField->text(), QStringLiteral("Fields should not be empty"));
    // Now all fields are filled and the address without a dot after the "@" is the one thing
    // wrong, so the message changes from empty fields to the address.
    fill(signup, QStringLiteral("bo@example"), QStringLiteral("Secret-123"));
    EXPECT_FALSE(signup.signupButton->isEnabled());
    QTest::keyClick(signup.passwordField, Qt::Key_Return);
    EXPECT_EQ(signup.errorMessageField->text(), QStringLiteral("Email is invalid"));
    // Both messages come from the page's own check, before anything is sent.
    EXPECT_EQ(requestCount("/dbconnections/signup"), 0u);

    QTest::mouseClick(signup.loginButton, Qt::LeftButton);
    EXPECT_EQ(window->topPageId(), QStringLiteral("Login"));
}

} // namespace
} // namespace calmora::test
