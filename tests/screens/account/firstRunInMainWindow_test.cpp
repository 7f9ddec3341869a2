// A new person's way through the main window against the stand-in: the tutorial, the sign-up, the first-run
// home; and the avatar chooser in the window's popover, whose picture reaches the web API.
#include "AccountTestSupport.h"
#include "app/shell/ShellTestSupport.h"

#include "app/controls/GreenButton.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/StyleTextField.h"
#include "platform/Base64.h"
#include "screens/account/HomeFirstTimeViewController.h"
#include "screens/account/SignupViewController.h"
#include "screens/account/TutorialViewController.h"
#include "screens/account/UploadAvatarViewController.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace calmora::test {
namespace {

class FirstRunTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The service settings must be in place before a test opens the window or asks for
        // ServerRequest::shared().
        standin.writeServiceJson(BtConfig::appSupportDirectory());
        ServerRequest::setShared(nullptr);
        setPageDialogs(dialogs);
    }
    void TearDown() override
    {
        // The base class is torn down first, so the answering dialogs stay installed until it has
        // finished.
        ShellTest::TearDown();
        setPageDialogs(nullptr);
    }

    std::size_t requestCount(const std::string& path) { return countRequests(standin, path); }

    template <typename Page>
    Page* top()
    {
        // The cast gives null when another kind of page is on top, so one call both identifies the
        // page and fetches it.
        return dynamic_cast<Page*>(vc().topPage());
    }

    standin::StandinHarness standin;
    std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
};

TEST_F(FirstRunTest, FromTheTutorialThroughTheSignUpToTheFirstRunHome)
{
    showMainWindow();
    auto* tutorial = top<TutorialViewController>();
    ASSERT_NE(tutorial, nullptr);
    // isVisibleTo asks whether the table would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(vc().tableView->isVisibleTo(&vc()));
    QTest::mouseClick(tutorial->nextButton, Qt::LeftButton);
    QTest::mouseClick(tutorial->nextButton, Qt::LeftButton);
    QTest::mouseClick(tutorial->startButton, Qt::LeftButton);

    auto* signup = top<SignupViewController>();
    ASSERT_NE(signup, nullptr);
    signup->firstNameField->setText(QStringLiteral("Bo"));
    signup->lastNameField->setText(QStringLiteral("Li"));
    signup->emailField->setText(QStringLiteral("bo@example.com"));
    // The password is typed as key events into the focused field, as a person would enter it, and
    // not set as text.
    signup->passwordField->setFocus();
    QTest::keyClicks(signup->passwordField, QStringLiteral("Secret-123"));
    QTest::mouseClick(signup->signupButton, Qt::LeftButton);

    // The sign-up needs several answers from the service. The page on top is looked up anew at
    // each try, because the sign-up page gets replaced.
    ASSERT_TRUE(eventuallyOnGui([&] { return top<HomeFirstTimeViewController>() != nullptr; }));
    EXPECT_TRUE(vc().tableView->isVisibleTo(&vc()));
    EXPECT_EQ(User::current()->userInfo()->email, "bo@example.com");
    QTest::mouseClick(top<HomeFirstTimeViewController>()->startButton, Qt::LeftButton);
    EXPECT_EQ(topPageId(vc()), QStringLiteral("AddSession"));

    // The next start goes straight to the main pages, and no longer to the first-run home.
    User::setCurrent(nullptr);
    // With the user in memory and the window both gone, the second start has only what the first
    // one stored to go by.
    m_window.reset();
    showMainWindow();
    EXPECT_EQ(topPageId(vc()), QStringLiteral("Home"));
}

// The tutorial's end with someone signed in already, as the run script's helper signs in the stand-in's
// test account before the first start: the main pages (the first-run home until the first session), not
// the sign-up. Nobody signed in: the sign-up.
struct TutorialEndCase {
    const char* name;
    bool signedIn;
    // Stored as kHomeFirstTime. Despite that name, true means the first-run home is over and
    // "Home" is expected.
    bool hadASession;
    const char* page;
};

// Adds WithParamInterface and not TestWithParam, since FirstRunTest already brings the
// ::testing::Test base and a second one would be ambiguous.
class TutorialEndTest : public FirstRunTest, public ::testing::WithParamInterface<TutorialEndCase> {
protected:
    // What the helper's command-line client does to sign in: through the service of service.json, into
    // the base folder, and nothing in this process's memory.
    void signInLikeTheHelper(const std::string& email, const std::string& password)
    {
        standin->createUser(email, password);
        const auto server = ServerRequest::shared();
        const auto token = server->login(email, password);
        const auto profile = server->fetchIdentityUserInfo(token);
        // The user's id is the profile's sub, so login and profile fetch have to come before the
        // User can be made.
        User user(profile.sub);
        user.setToken(std::make_shared<Auth0Token>(token));
        user.setUserInfo(profile);
        user.saveUser();
        User::writeCurrentUserId(profile.sub);
        User::setCurrent(nullptr);
    }
};

TEST_P(TutorialEndTest, GetStartedLeadsOnByWhoIsSignedIn)
{
    const TutorialEndCase& example = GetParam();
    if (example.signedIn) {
        ASSERT_NO_THROW(signInLikeTheHelper("ada@example.com", "Secret-123"));
    }
    if (example.hadASession)
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    showMainWindow();
    auto* tutorial = top<TutorialViewController>();
    ASSERT_NE(tutorial, nullptr);
    QTest::mouseClick(tutorial->nextButton, Qt::LeftButton);
    QTest::mouseClick(tutorial->nextButton, Qt::LeftButton);
    QTest::mouseClick(tutorial->startButton, Qt::LeftButton);

    EXPECT_EQ(topPageId(vc()), QString::fromLatin1(example.page));
    // One page on the stack means that the tutorial was replaced, not covered, and cannot be
    // returned to.
    EXPECT_EQ(vc().viewControllers().size(), 1);
    // Compared as text, which reads the same whether the setting comes back as a boolean or as a
    // string.
    EXPECT_EQ(UserDefaults::value(UserDefaults::kLaunched).toString(), QStringLiteral("true"));
    const bool mainPages = example.signedIn;
    EXPECT_EQ(vc().tableView->isVisibleTo(&vc()), mainPages);
    EXPECT_EQ(vc().avatarButton->isVisibleTo(&vc()), mainPages);
    // Row 0 is selected for the first-run home as well as for the ordinary one; -1 means no row.
    EXPECT_EQ(vc().selectedRow, mainPages ? 0 : -1);
    if (mainPages) {
        EXPECT_EQ(User::current()->userInfo()->email, "ada@example.com");
    }
}

// GoogleTest builds the test names from these case names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TutorialEndTest,
    ::testing::Values(TutorialEndCase{"NobodySignedIn", false, false, "Signup"},
                      TutorialEndCase{"SignedInBeforeTheFirstSession", true, false, "HomeFirstTime"},
                      TutorialEndCase{"SignedInWithSessions", true, true, "Home"}),
    [](const ::testing::TestParamInfo<TutorialEndCase>& info) { return std::string(info.param.name); });

TEST_F(FirstRunTest, TheChosenAvatarReachesTheWebApiAsA32PixelPng)
{
    const std::string userId = standin->createUser("ada@example.com", "Secret-123");
    auto user = User::current();
    user->setUserId(userId);
    user->setToken(std::make_shared<const Auth0Token>(standin->issueTokens(userId).accessToken));
    user->setUserInfo(Auth0UserInfo(userId));
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    showMainWindow();

    TempDir dir;
    // Twelve megapixels, far more than the 32 x 32 expected in the request, so the size check
    // below proves that the picture was scaled down.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    const QString path = QString::fromStdString((dir.path() / "photo.jpeg").string());
    ASSERT_TRUE(photo.save(path, "JPG"));
    // Has to be set before the click on the select button, which is what makes the page ask the
    // dialogs for a file.
    dialogs->chosenPath = path;

    vc().showAvatarPopup();
    auto* chooser = vc().findChild<UploadAvatarViewController*>();
    ASSERT_NE(chooser, nullptr);
    QTest::mouseClick(chooser->selectImageButton, Qt::LeftButton);
    ASSERT_TRUE(backgroundWorkDone(chooser));
    ASSERT_TRUE(chooser->uploadButton->isEnabled());
    QTest::mouseClick(chooser->uploadButton, Qt::LeftButton);

    ASSERT_TRUE(eventuallyOnGui([&] { return requestCount("/user/uploadAvatar") == 1; }));
    std::string body;
    // The wait above saw exactly one upload, so the body kept here is that one, whatever other
    // requests surround it.
    for (const auto& request : standin->requests())
        if (request.path == "/user/uploadAvatar")
            body = request.body;
    const auto png = platform::base64Decode(nlohmann::json::parse(body)["avatar"].get<std::string>());
    ASSERT_TRUE(png);
    QImage sent;
    ASSERT_TRUE(
        sent.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"));
    EXPECT_EQ(sent.size(), QSize(32, 32));
    // The photo's green is 160; the tolerance of 8 leaves room for lossy JPEG storage and for
    // scaling.
    EXPECT_NEAR(sent.pixelColor(16, 16).green(), 160, 8);
    // findChild also finds hidden children, so null shows that the chooser is gone from the window
    // and not merely out of sight.
    EXPECT_EQ(vc().findChild<UploadAvatarViewController*>(), nullptr) << "the popover closed";
}

TEST_F(FirstRunTest, TheAvatarPopoverStaysOpenWhileItsFileChooserIsUpAndClosesAtAClickElsewhere)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    signIn("gus");
    showMainWindow();
    setPageDialogs(nullptr); // the program's own file chooser
    TempDir dir;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = QString::fromStdString((dir.path() / "picture.png").string());
    ASSERT_TRUE(picture.save(path, "PNG"));

    vc().showAvatarPopup();
    // QPointer turns null when the chooser is deleted, which lets the checks below test for its
    // end without touching a dangling pointer.
    QPointer<UploadAvatarViewController> chooser = vc().findChild<UploadAvatarViewController*>();
    ASSERT_TRUE(chooser);
    QTest::mouseClick(chooser->selectImageButton, Qt::LeftButton);
    // The click has to return while the file chooser is still open; a dialog run in a blocking
    // exec() would hold the test at the line above.
    QPointer<QFileDialog> fileDialog = chooser->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(eventuallyOnGui([&] { return fileDialog && fileDialog->isVisible(); }));
    ASSERT_TRUE(chooser) << "the popover survives its file chooser";
    EXPECT_TRUE(chooser->window()->isVisible());
    // As a person types the file's name into the chooser.
    auto* nameField = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(nameField);
    nameField->setText(path);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the cast
    // still reaches the file dialog's own version.
    static_cast<QDialog*>(fileDialog.data())->accept(); // as the Open button does
    ASSERT_TRUE(backgroundWorkDone(chooser));
    EXPECT_TRUE(chooser->uploadButton->isEnabled());

    QTest::mouseClick(vc().contentView, Qt::LeftButton);
    EXPECT_TRUE(eventuallyOnGui([&] { return chooser.isNull(); }))
        << "a click in the window closes the popover";
}

} // namespace

} // namespace calmora::test
