// Draws the account pages in the main window to PNG files, in English and in Chinese, to look at them
// without a desktop: calmora-render-account [OUTPUT_FOLDER]. Runs on the offscreen platform in a temporary
// home, against an in-process stand-in service (the sign-in error is the service's own answer).
#include "RenderHome.h"
#include "RenderServices.h"
#include "SampleAccount.h"
#include "StandinHarness.h"
#include "app/controls/GreenButton.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/StyleTextField.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/Translations.h"
#include "records/BtConfig.h"
#include "records/User.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/SignupViewController.h"
#include "screens/account/TutorialViewController.h"
#include "screens/account/UploadAvatarViewController.h"
#include "screens/common/PageDialogs.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QTest>

#include <filesystem>
#include <functional>
#include <iostream>

using namespace calmora;

namespace {

// The file chooser picks the prepared photo at once.
class PickingDialogs : public PageDialogs {
public:
    // The path is moved into the object, so these dialogs hold their own string however long the
    // page keeps them installed.
    explicit PickingDialogs(QString photo) : m_photo(std::move(photo)) {}
    // The callback runs before openFile() returns, so the caller's handling of the path starts
    // inside its own call and no dialog window or user is needed. The other arguments are ignored.
    void openFile(QWidget*, const QString&, const QStringList&, PathChosen chosen) override
    {
        chosen(m_photo);
    }
    // This and information() drop their callbacks without running them, so a page that goes on
    // from such a callback stays where it is.
    void saveFile(QWidget*, const QString&, const QString&, const QStringList&, PathChosen) override {}
    void information(QWidget*, const QString&, const QString&, std::function<void()>) override {}
    bool openUrl(const QUrl&) override { return false; }

private:
    QString m_photo;
};

// Five rounds with a 20 ms wait take at least 100 ms. One pass is not enough, because handling an
// event can post further ones, such as a layout change that leads to a repaint.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// Waits until `done` holds (background work of a page), at most half a minute.
bool waitFor(const std::function<bool()>& done)
{
    // The condition is tested before each wait, so one that already holds costs no time. The limit
    // is 1500 waits of 20 ms, which is 30 seconds.
    for (int i = 0; i < 1500 && !done(); ++i)
        QTest::qWait(20);
    // Asking once more lets a condition count that came true during the last wait.
    return done();
}

// Saves the pictures of one language and remembers failure. m_ok starts true and is never set back
// to true, so a later good picture cannot hide an earlier failure.
class Renderer {
public:
    Renderer(QString folder, QString suffix) : m_folder(std::move(folder)), m_suffix(std::move(suffix)) {}

    bool save(QWidget& widget, const QString& name)
    {
        // Settling here means callers need not do it before a picture; texts and focus they have
        // just changed are laid out first.
        settle();
        const QString path =
            m_folder + QLatin1Char('/') + name + QLatin1Char('-') + m_suffix + QStringLiteral(".png");
        // grab() paints the widget into a pixmap without needing a screen, and save() takes the
        // PNG format from the file ending. A failure is noted and reported, and the caller can go
        // on with the next picture.
        if (!widget.grab().save(path)) {
            std::cerr << "calmora-render-account: cannot write " << path.toStdString() << std::endl;
            m_ok = false;
            return false;
        }
        std::cout << path.toStdString() << std::endl;
        return true;
    }
    // Records the failure without stopping anything; the caller decides whether to return or to
    // take the next picture all the same.
    void fail(const std::string& what)
    {
        std::cerr << "calmora-render-account: " << what << std::endl;
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    QString m_suffix;
    bool m_ok = true;
};

// The main window at its default size, shown.
struct MainWindow {
    // The window is declared before vc and so exists first. The body then hands vc to the window,
    // and this struct does not delete it.
    MainWindow() : vc(new ViewController(render::quietServices()))
    {
        window.setCentralWidget(vc);
        window.resize(1200, 800);
        window.show();
        // Keyboard focus given with setFocus() takes effect in the active window, so activation is
        // asked for before a test types into a field.
        window.activateWindow();
        settle();
    }
    // Gives null when a page of another type is on top, so callers test the result before using
    // it.
    template <typename Page>
    Page* top()
    {
        return dynamic_cast<Page*>(vc->topPage());
    }
    BtWindowController window{{}};
    ViewController* vc;
};

// Empty user defaults but for the interface language.
void resetDefaults(InterfaceLanguage language)
{
    // QSettings() finds its file through the organisation and application names and the
    // configuration folder, both set in main(), so this empties the temporary settings. The
    // language is stored afterwards because clearing would remove it again.
    QSettings().clear();
    UserDefaults::setPreferredLanguages(languageOption(language).preferredLanguages);
}

// Walks one path through the signed-out pages: tutorial, sign-in, refused sign-in, sign-up, back
// to sign-in and on to password recovery. Later steps start from the page an earlier one left on
// top.
void renderSignedOutPages(Renderer& out, InterfaceLanguage language)
{
    resetDefaults(language);
    // In the second language the sample account of the first round is still signed in, so it is
    // logged out before a window is built.
    User::current()->logout();
    {
        MainWindow main; // nothing launched yet: the tutorial
        for (int page = 0; page < 3; ++page) {
            if (auto* tutorial = main.top<TutorialViewController>())
                tutorial->showPage(page);
            out.save(main.window, QStringLiteral("tutorial-%1").arg(page));
        }
    }
    // This has to be set before the next window is built, since the sign-in page is looked for
    // right after construction.
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    {
        MainWindow main;
        auto* login = main.top<LoginViewController>();
        if (!login)
            return out.fail("the sign-in page did not open");
        out.save(main.window, QStringLiteral("login"));
        login->emailField->setText(QStringLiteral("ada@example.com"));
        // The password is typed as key events instead of being set as text, so it passes through
        // the field's own key handling.
        login->passwordField->setFocus();
        QTest::keyClicks(login->passwordField, QStringLiteral("not-my-password"));
        login->signIn();
        // signIn() comes back while the request is still running. The error page is drawn once
        // isSigningIn() turns false; after a timeout the failure is recorded and the picture is
        // still taken.
        if (!waitFor([login] { return !login->isSigningIn(); }))
            out.fail("the sign-in did not answer");
        out.save(main.window, QStringLiteral("login-error"));

        login->signupButtonClicked();
        settle();
        if (auto* signup = main.top<SignupViewController>()) {
            signup->firstNameField->setText(QStringLiteral("Ada"));
            signup->lastNameField->setText(QStringLiteral("Lovelace"));
            signup->emailField->setText(QStringLiteral("ada@example"));
            signup->passwordField->setFocus();
            QTest::keyClicks(signup->passwordField, QStringLiteral("Secret-123"));
            signup->signUp();
        }
        out.save(main.window, QStringLiteral("signup"));
        // The top page is asked for again, as signUp() may have changed what is on top and the
        // earlier pointer is out of scope.
        if (auto* signup = main.top<SignupViewController>())
            signup->loginButtonClicked();
        settle();
        if (auto* again = main.top<LoginViewController>())
            again->recoverPasswordButtonClicked();
        out.save(main.window, QStringLiteral("recover-password"));
    }
}

void renderSignedInPages(Renderer& out, InterfaceLanguage language, const QString& photo)
{
    resetDefaults(language);
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    sample::fillSampleAccount();
    // The flag is set before the first window is built, so no page of this run sees the record
    // without it.
    if (auto info = User::current()->userInfo()) {
        info->pictureUpdated = true; // no avatar download in a render
        User::current()->setUserInfo(info);
    }
    {
        // Signed in before the first start (the helper signed in): the tutorial's end leads home.
        UserDefaults::remove(UserDefaults::kLaunched);
        // This window lives in its own block and is gone before the next main window is made.
        MainWindow tutorialFirst;
        auto* tutorial = tutorialFirst.top<TutorialViewController>();
        if (!tutorial)
            return out.fail("the tutorial did not open for a signed-in person");
        tutorial->showPage(2);
        tutorial->startButton->click();
        settle();
        out.save(tutorialFirst.window, QStringLiteral("tutorial-end-signed-in"));
    }
    MainWindow main; // signed in, never started: the first-run home
    out.save(main.window, QStringLiteral("home-first-time"));

    main.vc->showAvatarPopup();
    settle();
    auto* chooser = main.vc->findChild<UploadAvatarViewController*>();
    if (!chooser)
        return out.fail("the avatar chooser did not open");
    // The popover is a top-level window of its own, so a grab of the main window does not contain
    // it and it is saved separately.
    QWidget* popover = chooser->window();
    out.save(*popover, QStringLiteral("upload-avatar"));
    // The picking dialogs must be installed before chooseImage(), which asks for a file at once.
    setPageDialogs(std::make_shared<PickingDialogs>(photo));
    chooser->chooseImage();
    // The reading is taken as finished when no future watcher is left among the chooser's
    // children, so this relies on the page deleting its watcher at the end.
    if (!waitFor([chooser] { return chooser->findChildren<QFutureWatcherBase*>().isEmpty(); }))
        out.fail("the picture was not read");
    out.save(*popover, QStringLiteral("upload-avatar-chosen"));
    // The popover over the window, as a person sees it.
    QPixmap whole = main.window.grab();
    {
        // The painter has its own block so that it has finished with the pixmap before the pixmap
        // is read below.
        QPainter painter(&whole);
        // The popover's corner goes to screen coordinates and back into the window's. With the
        // window at (100, 50) and the popover at (300, 200), it is drawn at (200, 150).
        painter.drawPixmap(main.window.mapFromGlobal(popover->mapToGlobal(QPoint(0, 0))), popover->grab());
    }
    setPageDialogs(nullptr);
    if (!whole.isNull()) {
        QLabel shown;
        shown.setPixmap(whole);
        // The pixmap counts device pixels while a widget has logical ones: 2400 x 1600 at a ratio
        // of 2 gives a label of 1200 x 800.
        shown.resize(whole.size() / whole.devicePixelRatio());
        out.save(shown, QStringLiteral("upload-avatar-in-window"));
    }
    popover->close();
}

// A portrait photo of a face-like shape for the avatar chooser.
QString writePhoto(const QString& folder)
{
    // A new QImage has undefined pixels; the gradient fill over the full rectangle gives them
    // values. The 3:4 shape makes the chooser handle a picture that is not square.
    QImage photo(1200, 1600, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 1600);
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(250, 210, 160));
    painter.fillRect(photo.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 60, 50));
    // With its centre at y 1500 and a radius of 420, this ellipse starts at 1080 and is cut off by
    // the lower edge at 1600. The head, drawn later, reaches down to 1100 and overlaps it.
    painter.drawEllipse(QPointF(600, 1500), 520, 420);
    painter.setBrush(QColor(240, 200, 170));
    painter.drawEllipse(QPointF(600, 700), 330, 400);
    // The painter must let go of the image before it is saved.
    painter.end();
    const QString path = folder + QStringLiteral("/portrait.jpg");
    photo.save(path, "JPG");
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    // Wrong usage returns 2, apart from the 1 that stands for a failed picture.
    if (argc > 2) {
        std::cerr << "usage: calmora-render-account [OUTPUT_FOLDER]" << std::endl;
        return 2;
    }
    const QString folder =
        argc == 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CALMORA_RENDER_DEFAULT_DIR);
    std::filesystem::create_directories(folder.toStdString());

    const render::RenderHome home;

    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    calmora::applyAppStyle();
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));

    standin::StandinHarness standin;
    standin.writeServiceJson(BtConfig::appSupportDirectory());
    // The account is known to the service under another password than the one typed on the sign-in
    // page, so that sign-in is refused.
    standin->createUser("ada@example.com", "Secret-123", "Ada", "Lovelace");
    const QString photo = writePhoto(home.path());

    bool ok = true;
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
        // Translations go in before the windows are built, so that widgets take their texts in the
        // right language from the start.
        installTranslations(interfaceLocale(language));
        Renderer out(folder,
                     language == InterfaceLanguage::english ? QStringLiteral("en") : QStringLiteral("zh"));
        renderSignedOutPages(out, language);
        renderSignedInPages(out, language, photo);
        ok = out.ok() && ok;
    }
    return ok ? 0 : 1;
}
