// The share card offscreen, against the stand-in service over loopback and a real history file.
#include "SharePageFixture.h"
#include "app/style/Palette.h"
#include "platform/BackgroundThreads.h"

#include "platform/Files.h"
#include "screens/performance/ShareUpload.h"
#include "screens/performance/ShareViewController.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace calmora {
namespace {

using namespace std::chrono_literals;

std::string fileText(const std::filesystem::path& path)
{
    std::error_code error;
    return platform::readFile(path, error).value_or(std::string());
}

// Compares the path without its query, which is kept in the request's target. The matches are
// copies in the order in which they were recorded.
std::vector<standin::RecordedRequest> requestsTo(standin::StandinHarness& standin, const std::string& path)
{
    std::vector<standin::RecordedRequest> found;
    for (auto& request : standin->requests())
        if (request.path == path)
            found.push_back(request);
    return found;
}

using SharePageTest = test::SharePageTest;

TEST_F(SharePageTest, TheCardShowsTheCurrentStreakAndItsRank)
{
    signInWithStreak();
    auto& page = showCard();
    EXPECT_EQ(page.nameView->text(), "Ada Lovelace");
    EXPECT_EQ(page.daysTextView->text(), "3" + ShareViewController::tr("DAY STREAK!"));
    // Three sessions of 30 minutes make 1.5 hours. The 7 below adds blocked apps and websites over
    // the three days: 3 + 2 + 2.
    EXPECT_EQ(page.hoursTextView->text(), "1.5");
    EXPECT_EQ(page.distractorsTextView->text(), "7");

    // The stand-in ranks 3 days and 5401 seconds at 3 * 5 + 1 = 16.
    ASSERT_TRUE(test::waitFor([&] { return page.rankTextView->isVisible(); }));
    // Read only after the rank is visible, when the request must have reached the service.
    const auto ranks = requestsTo(standin, "/streak/rank");
    ASSERT_EQ(ranks.size(), 1u);
    // The sessions add up to 3 * 1800 = 5400 seconds; the request is expected to carry 5401.
    EXPECT_EQ(ranks[0].target, "/streak/rank?days=3&seconds=5401");
    // The rank is asked without the token, although this user has one.
    EXPECT_FALSE(ranks[0].header("Authorization"));
    EXPECT_EQ(page.rankTextView->text(), ShareViewController::rankText(16));
    // A second number, passed straight to the text function, checks the markup apart from the
    // service: the percentage has its own span in the highlight colour.
    const QString sentence = ShareViewController::rankText(42);
    EXPECT_TRUE(sentence.contains(">You rank higher than </span>")) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(
        QStringLiteral("color:%1; white-space:pre-wrap\">42%</span>").arg(Palette::yellow().name())))
        << sentence.toStdString();
    EXPECT_TRUE(sentence.contains("> of Calmora users in Streaks</span>")) << sentence.toStdString();
}

TEST_F(SharePageTest, WithoutAStreakTheTextsStayEmptyAndNoRankIsAsked)
{
    test::signIn("nobody", "token");
    auto& page = showCard();
    for (QLabel* label : {page.daysTextView.data(), page.hoursTextView.data(),
                          page.distractorsTextView.data(), page.rankTextView.data()})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    EXPECT_FALSE(page.rankTextView->isVisible());
    platform::backgroundThreads()->joinAll(); // a rank request, had one started, has been sent by now
    EXPECT_TRUE(requestsTo(standin, "/streak/rank").empty());

    // A failed rank request keeps the sentence hidden.
    standin->scriptReply("GET", "/streak/rank", 200, R"({"rank": "high"})");
    // This user has no streak, so one is set by hand to make loadRank() send a request. The
    // scripted reply holds a string where a number belongs.
    page.current = StatStreak{};
    page.loadRank();
    QSignalSpy answered(&page, &ShareViewController::rankAnswered);
    ASSERT_TRUE(answered.wait(60000));
    // The answer has arrived by now, so a hidden label means the reply was refused and not that it
    // is still on its way.
    EXPECT_FALSE(page.rankTextView->isVisible());
}

TEST_F(SharePageTest, TheAvatarComesFromTheProfilesBase64PictureOnlyWhenItDecodes)
{
    signInWithStreak();
    auto& page = showCard();
    // The cache key changes when a pixmap is replaced by another, so an equal key later shows that
    // the placeholder was left alone.
    const qint64 placeholder = page.avatarImageView->pixmap().cacheKey();

    auto info = *User::current()->userInfo();
    info.picture = "not base64!";
    User::current()->setUserInfo(info);
    page.fillCard();
    EXPECT_EQ(page.avatarImageView->pixmap().cacheKey(), placeholder);

    // One flat colour in a lossless format survives scaling, so the centre pixel can be compared
    // exactly.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    info.picture = png.toBase64().toStdString();
    User::current()->setUserInfo(info);
    page.fillCard();
    const QImage shown = page.avatarImageView->pixmap().toImage();
    EXPECT_NE(page.avatarImageView->pixmap().cacheKey(), placeholder);
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::red));
}

TEST_F(SharePageTest, TheCardRendersAsAFixedSizePngAndIsKeptAsImagePng)
{
    signInWithStreak();
    auto& page = showCard();
    const auto png = page.renderCard();
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)));
    const QImage image = QImage::fromData(QByteArray::fromStdString(*png), "PNG");
    EXPECT_EQ(image.size(), ShareViewController::kCardSize);
    // The file must hold the very bytes that were returned; the upload and save tests below use it
    // as their reference.
    EXPECT_EQ(fileText(std::filesystem::path(BtConfig::appSupportDirectory()) / "image.png"), *png);
    // The corners outside the rounded card stay clear; its middle does not.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(200, 240)), 255);
}

TEST_F(SharePageTest, SharingUploadsTheCardAndOpensTheSharePageItNames)
{
    signInWithStreak();
    auto& page = showCard();
    // The spy is made before the click, so the signal cannot be missed.
    QSignalSpy finished(&page, &ShareViewController::shareFinished);
    page.findChild<QAbstractButton*>(QStringLiteral("reddit"))->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    const auto uploads = requestsTo(standin, "/user/share");
    ASSERT_EQ(uploads.size(), 1u);
    const auto& upload = uploads[0];
    EXPECT_EQ(upload.method, "POST");
    // The header is the bare token, with no scheme word before it.
    EXPECT_EQ(upload.header("Authorization"), accessToken);
    const std::string type = upload.header("Content-Type").value_or("");
    // The boundary is a fixed prefix and a UUID in upper case. Its digits are not known
    // beforehand, so it is captured here and used to rebuild the expected body.
    static const QRegularExpression boundaryForm(
        "^multipart/form-data; "
        "boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$");
    const auto match = boundaryForm.match(QString::fromStdString(type));
    ASSERT_TRUE(match.hasMatch()) << type;
    const std::string boundary = match.captured(1).toStdString();
    const std::string png = fileText(std::filesystem::path(BtConfig::appSupportDirectory()) / "image.png");
    ASSERT_FALSE(png.empty());
    // Compared byte for byte, including the line break before the first boundary and the space
    // after image/png; changing either in the upload fails here.
    EXPECT_EQ(upload.body, "\r\n--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"file\"; filename=\"share.png\"\r\n" +
                               "Content-Type: image/png \r\n\r\n" + png + "\r\n--" + boundary + "--\r\n");

    // The stand-in names the upload ".../user/shares/<id>.png"; the page opens its share page.
    ASSERT_EQ(dialogs->opened.size(), 1u);
    const QString opened = dialogs->opened[0].toString(QUrl::FullyEncoded);
    // The provider is the name of the clicked button, and the file name is the last part of the
    // address the service replied with.
    static const QRegularExpression pageForm(
        "^(.*)/user/createShare\\?provider=reddit&name=([0-9A-Za-z_-]+\\.png)$");
    const auto pageMatch = pageForm.match(opened);
    ASSERT_TRUE(pageMatch.hasMatch()) << opened.toStdString();
    EXPECT_EQ(pageMatch.captured(1).toStdString(), standin->webBase());
    HttpRequest shared;
    shared.url = standin->webBase() + "/user/shares/" + pageMatch.captured(2).toStdString();
    // Fetching the upload back under the captured name shows that the opened page refers to this
    // very card.
    EXPECT_EQ(ServerRequest::shared()->getData(shared), png);
}

TEST_F(SharePageTest, OnlyAnHttpAddressInTheReplyOpensAPage)
{
    signInWithStreak();
    auto& page = showCard();
    struct Case {
        std::string reply;
        // No value means that the reply must open nothing and leave a message instead.
        std::optional<std::string> page; // after the web API's base
    };
    // Only the last path part is used, without the fragment, and encoded so that its & cannot
    // begin another parameter. In the second case %26 is decoded before it is encoded again, so it
    // does not become %2526. The rest fail by scheme, by an empty last part, by a number in place
    // of a string, or by a missing url.
    const std::vector<Case> cases = {
        {R"({"url": "https://cdn.example/shares/a&provider=evil#x.png"})",
         "/user/createShare?provider=twitter&name=a%26provider%3Devil"},
        {R"({"url": "https://cdn.example/shares/a%26provider%3Devil.png"})",
         "/user/createShare?provider=twitter&name=a%26provider%3Devil.png"},
        {R"({"url": "javascript:alert(1)//x.png"})", std::nullopt},
        {R"({"url": "file:///etc/passwd"})", std::nullopt},
        {R"({"url": "https://cdn.example/"})", std::nullopt},
        {R"({"url": 42})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& expected : cases) {
        // One page and one set of records serve all cases, so what the previous case left is
        // cleared first.
        dialogs->opened.clear();
        host->messages.clear();
        standin->scriptReply("POST", "/user/share", 200, expected.reply);
        QSignalSpy finished(&page, &ShareViewController::shareFinished);
        page.shareTo(QStringLiteral("twitter"));
        ASSERT_TRUE(finished.wait(60000)) << expected.reply;
        if (expected.page) {
            ASSERT_EQ(dialogs->opened.size(), 1u) << expected.reply;
            EXPECT_EQ(dialogs->opened[0].toString(QUrl::FullyEncoded).toStdString(),
                      standin->webBase() + *expected.page);
            EXPECT_TRUE(host->messages.isEmpty());
        } else {
            EXPECT_TRUE(dialogs->opened.empty()) << expected.reply;
            EXPECT_EQ(host->messages,
                      QStringList{ShareViewController::tr("The share page could not be opened.")})
                << expected.reply;
        }
    }
}

TEST_F(SharePageTest, WithoutATokenTheUploadCarriesNoAuthorizationAndOpensNothing)
{
    signInWithStreak();
    // Removed before the card is made. The upload is still sent, once, but without the header.
    User::current()->setToken(nullptr);
    auto& page = showCard();
    QSignalSpy finished(&page, &ShareViewController::shareFinished);
    page.shareTo(QStringLiteral("facebook"));
    ASSERT_TRUE(finished.wait(60000));
    const auto uploads = requestsTo(standin, "/user/share");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(uploads[0].header("Authorization"));
    EXPECT_TRUE(dialogs->opened.empty());
}

TEST_F(SharePageTest, SavingProposesADatedNameAndWritesThePng)
{
    signInWithStreak();
    auto& page = showCard();
    const std::filesystem::path target = std::filesystem::path(BtConfig::appSupportDirectory()) / "saved.png";

    page.saveCard(); // cancelled: nothing written
    ASSERT_EQ(dialogs->suggested.size(), 1u);
    // The time is written with dots, since a colon is not allowed in Windows file names.
    static const QRegularExpression nameForm(
        "/CalmoraShare\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.png$");
    EXPECT_TRUE(nameForm.match(dialogs->suggested[0]).hasMatch()) << dialogs->suggested[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(target));

    dialogs->savePath = QString::fromStdString(target.string());
    page.saveCard();
    const std::string saved = fileText(target);
    EXPECT_TRUE(saved.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)));
    // The saved file is the same card, byte for byte, as the kept image.
    EXPECT_EQ(saved, fileText(std::filesystem::path(BtConfig::appSupportDirectory()) / "image.png"));

    // 2024-03-10 09:05:07 in the tests' UTC.
    EXPECT_EQ(savedCardFileName(std::chrono::sys_days(std::chrono::year{2024} / 3 / 10) + 9h + 5min + 7s),
              "CalmoraShare2024-03-10 09.05.07.png");
}

// A fresh account has no pictures folder: the dialog opens in the home folder, and in the pictures
// folder once there is one. A name without a type is saved as PNG; a write that fails says so.
TEST_F(SharePageTest, SavingProposesAFolderThatIsThereAndSaysWhenTheWriteFails)
{
    signInWithStreak();
    auto& page = showCard();
    // Qt returns this location whether or not the folder exists, so its presence has to be checked
    // separately.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_FALSE(QFileInfo(pictures).exists());
    page.saveCard();
    ASSERT_EQ(dialogs->suggested.size(), 1u);
    EXPECT_EQ(QFileInfo(dialogs->suggested[0]).absolutePath(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(pictures));
    // With savePath still empty the dialog counts as cancelled both times; only the proposed paths
    // are recorded.
    page.saveCard();
    EXPECT_EQ(QFileInfo(dialogs->suggested[1]).absolutePath(), pictures);

    const std::filesystem::path typeless = std::filesystem::path(BtConfig::appSupportDirectory()) / "card";
    dialogs->savePath = QString::fromStdString(typeless.string());
    page.saveCard();
    // The name without a type is not used as it stands: the card goes to card.png.
    EXPECT_FALSE(std::filesystem::exists(typeless));
    EXPECT_TRUE(fileText(typeless.string() + ".png").starts_with(std::string_view("\x89PNG", 4)));
    // The saves so far leave no message, so the single one expected below can only come from the
    // failing write.
    EXPECT_TRUE(host->messages.empty());

    // The parent folder does not exist and is not made for the save, so the write fails.
    dialogs->savePath = QDir::home().filePath(QStringLiteral("no such folder/card.png"));
    page.saveCard();
    EXPECT_EQ(host->messages, QStringList{QStringLiteral("The image could not be saved to %1.")
                                              .arg(QDir::toNativeSeparators(dialogs->savePath))});
}

TEST_F(SharePageTest, ThePickerCopiesOrOpensTheImageAndCloseShowsTheMainPages)
{
    signInWithStreak();
    auto& page = showCard();
    page.showSharingPicker();
    ASSERT_TRUE(page.sharingPicker);
    // The first action copies the image, the second opens the kept file; the order matters, as
    // they are triggered by index.
    const auto actions = page.sharingPicker->actions();
    ASSERT_EQ(actions.size(), 2);
    actions[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), ShareViewController::kCardSize);
    actions[1]->trigger();
    ASSERT_EQ(dialogs->opened.size(), 1u);
    EXPECT_EQ(dialogs->opened[0].toLocalFile().toStdString(),
              (std::filesystem::path(BtConfig::appSupportDirectory()) / "image.png").string());
    page.sharingPicker->close();

    page.findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
    // The host also records deselectSidebar, so an equal list means that closing asked for the
    // main pages once and for nothing else recorded there.
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("showMainPages")});
}

} // namespace
} // namespace calmora
