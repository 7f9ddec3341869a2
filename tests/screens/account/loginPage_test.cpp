// The sign-in page against the stand-in service over loopback and, where the helper must be told, the
// real helper program.
#include "AccountTestSupport.h"

#include "app/controls/GreenButton.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/SecureToggleButton.h"
#include "app/controls/StyleTextField.h"
#include "screens/account/LoginViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>

namespace calmora::test {
namespace {

class LoginPageTest : public AccountPageTest {
protected:
    void SetUp() override
    {
        AccountPageTest::SetUp();
        userId = standin->createUser("ada@example.com", "Secret-123", "Ada", "Lovelace");
    }

    LoginViewController& page() { return show<LoginViewController>(QStringLiteral("Login")); }

    // The address is set directly, but the password goes in as key events: the field shows bullets
    // in text() and keeps the typed characters apart, in realText().
    static void fill(LoginViewController& login, const QString& email, const QString& password)
    {
        login.emailField->setText(email);
        login.passwordField->setFocus();
        QTest::keyClicks(login.passwordField, password);
    }

    std::string userId;
};

// The order of the two rounds matters. The round without "remember me" begins with the file left
// by the first round, so it also proves that an earlier remembered user is removed and not just
// left unwritten.
TEST_F(LoginPageTest, SignInRemembersTheUserWhenAskedTellsTheHelperAndShowsTheMainPages)
{
    RunningHelper helper;
    ASSERT_TRUE(helper.answers());
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remember me" : "do not remember");
        window->calls.clear();
        // The log keeps growing and both rounds sign in the same user. Searching only past this
        // length keeps the first round's line from satisfying the second.
        const auto helperLogBefore = RunningHelper::log().size();
        auto& login = page();
        fill(login, QStringLiteral("ada@example.com"), QStringLiteral("Secret-123"));
        login.rememberMeButton->setChecked(remember);
        ASSERT_TRUE(login.loginButton->isEnabled());
        QTest::mouseClick(login.loginButton, Qt::LeftButton);
        // Checked straight after the click, before the test handles further events, so the button
        // must be disabled by the click itself.
        EXPECT_FALSE(login.loginButton->isEnabled()) << "disabled while the sign-in runs";

        ASSERT_TRUE(eventuallyOnGui([&] { return !window->calls.empty(); }));
        EXPECT_EQ(window->calls,
                  (std::vector<std::string>{"refreshAccountView", "showSidebar", "showMainPages"}));
        const auto user = User::current();
        EXPECT_EQ(user->userId(), userId);
        EXPECT_TRUE(user->token());
        EXPECT_EQ(user->userInfo()->email, "ada@example.com");
        // The user's own folder is written in both rounds; the check box decides only about the
        // file that names the current user.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*user->userFolder()) / "user.json"));
        EXPECT_EQ(std::filesystem::exists(currentUserFile()), remember);
        EXPECT_EQ(User::readCurrentUserId(), remember ? userId : std::string());
        // The helper hears of the user after the profile refresh, which reached the web API.
        EXPECT_GE(requestCount("/user/info"), 1u);
        EXPECT_TRUE(eventually([&] {
            return RunningHelper::log().substr(helperLogBefore).find("reload userId: " + userId) !=
                   std::string::npos;
        }));
    }
}

TEST_F(LoginPageTest, WrongPasswordShowsTheServicesMessageAndEnablesTheButtonAgain)
{
    // Plants a remembered user, so that the missing file at the end shows a removal and not merely
    // that nothing was written.
    User::writeCurrentUserId("someone-before");
    auto& login = page();
    fill(login, QStringLiteral("ada@example.com"), QStringLiteral("Wrong-456"));
    QTest::mouseClick(login.loginButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&login));
    EXPECT_TRUE(login.errorField->isVisibleTo(&login));
    EXPECT_EQ(login.errorField->text(), QStringLiteral("Wrong email or passwd."));
    EXPECT_TRUE(login.loginButton->isEnabled());
    EXPECT_TRUE(window->calls.empty());
    EXPECT_FALSE(User::current()->token());
    EXPECT_FALSE(std::filesystem::exists(currentUserFile())) << "the earlier sign-in was ended first";
}

// A gateway's error page is shown as the text it is: no heading, no picture from a local file, no link.
TEST_F(LoginPageTest, AnErrorPageOfTheServiceShowsAsPlainText)
{
    // Each of the three elements would look different from its source if the label rendered it as
    // rich text.
    const std::string html = "<html><h1>502 Bad Gateway</h1><img src=\"file:///etc/hostname\">"
                             "<a href=\"http://example.com\">more</a></html>";
    standin->scriptReply("POST", "/oauth/token", 502, html, "text/html");
    auto& login = page();
    fill(login, QStringLiteral("ada@example.com"), QStringLiteral("Secret-123"));
    QTest::mouseClick(login.loginButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&login));
    ASSERT_TRUE(login.errorField->isVisibleTo(&login));
    EXPECT_TRUE(login.errorField->text().contains(QStringLiteral("<h1>")))
        << login.errorField->text().toStdString();
    // The text check alone is not enough, since QLabel::text() returns the markup unchanged in
    // either case. Plain text has to be set explicitly, because the default format detects HTML by
    // itself.
    EXPECT_EQ(login.errorField->textFormat(), Qt::PlainText);
}

TEST_F(LoginPageTest, AProfileThatCannotBeFetchedLeavesNobodySignedIn)
{
    // Only the profile request fails. The token request before it succeeds, so the page already
    // holds a token that it must not leave behind.
    standin->scriptReply("GET", "/userinfo", 500, R"({"error": "server_error"})");
    auto& login = page();
    fill(login, QStringLiteral("ada@example.com"), QStringLiteral("Secret-123"));
    QTest::mouseClick(login.loginButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&login));
    EXPECT_TRUE(login.errorField->isVisibleTo(&login));
    EXPECT_TRUE(login.loginButton->isEnabled());
    // No token without a user: the main window would take it for a signed-in person at its next showing.
    EXPECT_FALSE(User::current()->token());
    EXPECT_EQ(User::current()->userId(), "");
    EXPECT_FALSE(std::filesystem::exists(currentUserFile()));
}

TEST_F(LoginPageTest, EnterDuringASignInStartsNoSecondOne)
{
    auto& login = page();
    fill(login, QStringLiteral("ada@example.com"), QStringLiteral("Secret-123"));
    QTest::keyClick(login.passwordField, Qt::Key_Return);
    // The flag has to be set within the key event itself, otherwise the second Enter below could
    // start another sign-in.
    EXPECT_TRUE(login.isSigningIn());
    QTest::keyClick(login.passwordField, Qt::Key_Return);
    login.emailField->setText(QStringLiteral("ada@example.org")); // typing meanwhile re-checks the form
    // The new address is valid too, so only the running sign-in can be what keeps the button
    // disabled.
    EXPECT_FALSE(login.loginButton->isEnabled());
    QTest::mouseClick(login.loginButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(&login));
    ASSERT_TRUE(eventuallyOnGui([&] { return !window->calls.empty(); }));
    // Enter twice and one click make three attempts; a single token request shows that two of them
    // were ignored.
    EXPECT_EQ(requestCount("/oauth/token"), 1u);
    EXPECT_EQ(requestCount("/user/login/auth0/success"), 1u);
}

// Everything the program writes to standard output and standard error while it runs, read back at the end.
class CapturedOutput {
public:
    // Redirects the descriptors and not a stream object, so that output through C stdio, iostream
    // and direct writes all lands in the file. tmpfile() removes the file once it is closed.
    CapturedOutput() : m_file(std::tmpfile())
    {
        // Text buffered earlier goes to the real output now; otherwise it would be flushed into
        // the capture later.
        std::fflush(nullptr);
        m_saved = {dup(1), dup(2)};
        // Both descriptors become copies of the same open file and share one position, so the two
        // outputs follow each other and do not overwrite.
        dup2(fileno(m_file), 1);
        dup2(fileno(m_file), 2);
    }
    ~CapturedOutput()
    {
        // Needed when a failed ASSERT leaves the test before text() runs: without it, all later
        // output of the test program would go into the file.
        restore();
        std::fclose(m_file);
    }
    std::string text()
    {
        // Ends the capture. It also flushes what is still buffered, so the file is complete before
        // it is read.
        restore();
        std::string all;
        std::rewind(m_file);
        // An int, because a char could not tell EOF from a byte of value 0xFF.
        for (int c; (c = std::fgetc(m_file)) != EOF;)
            all.push_back(static_cast<char>(c));
        return all;
    }

private:
    void restore()
    {
        // Makes a second call harmless: after text() the destructor comes here again and finds -1.
        if (m_saved[0] < 0)
            return;
        // Flushing must precede the dup2 calls, or the last captured text would come out on the
        // real output and be absent from the file.
        std::cout.flush();
        std::fflush(nullptr);
        dup2(m_saved[0], 1);
        dup2(m_saved[1], 2);
        close(m_saved[0]);
        close(m_saved[1]);
        m_saved = {-1, -1};
    }
    std::FILE* m_file;
    std::array<int, 2> m_saved{-1, -1};
};

TEST_F(LoginPageTest, NoPasswordIsEverPrinted)
{
    standin->createUser("kim@example.com", "Unlikely-Pa55word");
    CapturedOutput output;
    // The wrong password comes first and the right one second, so the output covers both a refused
    // and a successful sign-in.
    for (const char* password : {"Wrong-Pa55word-Too", "Unlikely-Pa55word"}) {
        auto& login = page();
        fill(login, QStringLiteral("kim@example.com"), QString::fromLatin1(password));
        QTest::mouseClick(login.loginButton, Qt::LeftButton);
        ASSERT_TRUE(backgroundWorkDone(&login));
    }
    ASSERT_TRUE(eventuallyOnGui([&] { return !window->calls.empty(); }));
    const std::string printed = output.text();
    // Without this check an empty capture would pass the two searches below.
    EXPECT_NE(printed.find("invalid_grant"), std::string::npos) << "the output was captured";
    EXPECT_EQ(printed.find("Unlikely-Pa55word"), std::string::npos);
    EXPECT_EQ(printed.find("Wrong-Pa55word-Too"), std::string::npos);
}

TEST_F(LoginPageTest, EnterMovesFromTheEmailToThePasswordAndChecksTheFormThere)
{
    auto& login = page();
    // A widget gets keyboard focus only in an active window, and activation may take a while,
    // hence the wait below.
    window->activateWindow();
    EXPECT_FALSE(login.loginButton->isEnabled()) << "an empty form";
    ASSERT_TRUE(eventuallyOnGui([&] { return login.emailField->hasFocus(); }))
        << "the e-mail field takes focus";

    login.emailField->setText(QStringLiteral("ada@example.com"));
    QTest::keyClick(login.emailField, Qt::Key_Return);
    EXPECT_TRUE(login.passwordField->hasFocus());
    EXPECT_FALSE(login.errorField->isVisibleTo(&login)) << "Enter in the e-mail field signs nobody in";

    // Enter in the password field checks the form even while the button is disabled.
    QTest::keyClick(login.passwordField, Qt::Key_Return);
    EXPECT_TRUE(login.errorField->isVisibleTo(&login));
    EXPECT_EQ(login.errorField->text(), QStringLiteral("Password can't be empty"));
    login.emailField->setText(QStringLiteral("ada@example"));
    QTest::keyClick(login.passwordField, Qt::Key_Return);
    // The password is still empty here, yet the message is about the address: the address is
    // checked before the password.
    EXPECT_EQ(login.errorField->text(), QStringLiteral("Invalid email"));
    EXPECT_EQ(requestCount("/oauth/token"), 0u);

    // Two characters are enough to enable the button; this form asks only for a password that is
    // not empty.
    QTest::keyClicks(login.passwordField, QStringLiteral("pw"));
    login.emailField->setText(QStringLiteral("ada@example.com"));
    EXPECT_TRUE(login.loginButton->isEnabled()) << "every change re-checks the form";
}

TEST_F(LoginPageTest, TheEyeShowsAndHidesThePasswordWithoutChangingIt)
{
    auto& login = page();
    fill(login, QStringLiteral("ada@example.com"), QStringLiteral("Secret-123"));
    // "Secret-123" has ten characters, so ten bullets (U+2022) are shown.
    EXPECT_EQ(login.passwordField->text(), QString(10, QChar(0x2022)));
    QTest::mouseClick(login.passwordVisibilityButton, Qt::LeftButton);
    EXPECT_EQ(login.passwordField->text(), QStringLiteral("Secret-123"));
    QTest::mouseClick(login.passwordVisibilityButton, Qt::LeftButton);
    EXPECT_EQ(login.passwordField->text(), QString(10, QChar(0x2022)));
    EXPECT_EQ(login.passwordField->realText(), QStringLiteral("Secret-123"));
}

TEST_F(LoginPageTest, LinksReplaceThePageAndTheWeChatAreaStaysHidden)
{
    auto& login = page();
    EXPECT_FALSE(login.wechatLoginBox->isVisibleTo(&login));
    QTest::mouseClick(login.signupButton, Qt::LeftButton);
    EXPECT_EQ(window->topPageId(), QStringLiteral("Signup"));
    // Still a single page: the link replaced the sign-in page and did not stack a new one on it.
    EXPECT_EQ(window->viewControllers().size(), 1);
    QTest::mouseClick(page().recoverPasswordButton, Qt::LeftButton);
    EXPECT_EQ(window->topPageId(), QStringLiteral("RecoverPassword"));
}

TEST_F(LoginPageTest, WeChatSignInCarriesAFreshStateThatTheCallbackWaitsFor)
{
    auto settings = nlohmann::json::parse(standin->serviceJson());
    settings["wechatQrConnectBase"] = "https://qr.example.com";
    settings["wechatAppId"] = "wx0123456789abcdef";
    writeFile(std::filesystem::path(BtConfig::appSupportDirectory()) / "service.json", settings.dump());
    auto& login = page();
    login.openWeChatLogin();
    login.openWeChatLogin();
    ASSERT_EQ(dialogs->opened.size(), 2u);
    const QString first = QUrlQuery(dialogs->opened[0]).queryItemValue(QStringLiteral("state"));
    const QString second = QUrlQuery(dialogs->opened[1]).queryItemValue(QStringLiteral("state"));
    EXPECT_EQ(second.size(), 32) << "128 bits as hex";
    EXPECT_NE(first, second);
    EXPECT_EQ(dialogs->opened[1].path(), QStringLiteral("/connect/qrconnect"));
    EXPECT_TRUE(QUrlQuery(dialogs->opened[1])
                    .queryItemValue(QStringLiteral("redirect_uri"))
                    .endsWith(QStringLiteral("/user/login/wechat/callback")));
    // The order of these two checks matters: the refused older state must not use up the newer
    // one, which is still accepted afterwards.
    EXPECT_FALSE(WechatSignInWindow::shared()->consume(first.toStdString())) << "a newer start replaced it";
    EXPECT_TRUE(WechatSignInWindow::shared()->consume(second.toStdString()));
}

} // namespace
} // namespace calmora::test
