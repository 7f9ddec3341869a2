// The avatar chooser: reading a chosen picture into the round 88 x 88 preview, and handing it over.
#include "AccountTestSupport.h"

#include "app/controls/GreenButton.h"
#include "screens/account/AvatarPreview.h"
#include "screens/account/UploadAvatarViewController.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

namespace calmora::test {
namespace {

const QColor kPictureColour(200, 40, 40);

// A picture file of the given size in one colour; `format` "JPG" or "PNG".
QString writePicture(const TempDir& dir, const std::string& name, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPictureColour);
    const QString path = QString::fromStdString((dir.path() / name).string());
    EXPECT_TRUE(image.save(path, format));
    return path;
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A PNG whose header says `width` x `height` and whose pixel data is missing: a decoder that believed the
// header would try to hold the whole picture.
QString writePngHeaderOnly(const TempDir& dir, std::uint32_t width, std::uint32_t height)
{
    const std::string header =
        "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x06\0\0\0", 5);
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(crc32(header));
    const auto path = dir.path() / "huge.png";
    writeFile(path, png);
    return QString::fromStdString(path.string());
}

TEST(AvatarPreview, APictureFillsTheSquareWhateverItsProportions)
{
    TempDir dir;
    for (const auto& [name, size, format] : std::array{std::tuple{"wide.jpg", QSize(3000, 1200), "JPG"},
                                                       std::tuple{"tall.png", QSize(30, 90), "PNG"}}) {
        const auto preview = loadAvatarPreview(writePicture(dir, name, size, format));
        ASSERT_TRUE(preview) << name;
        EXPECT_EQ(preview->size(), QSize(88, 88)) << name;
        // Drawn edge to edge: the corners hold the picture too.
        for (const QPoint corner : {QPoint(0, 0), QPoint(87, 87)}) {
            const QColor pixel = preview->pixelColor(corner);
            EXPECT_NEAR(pixel.red(), kPictureColour.red(), 6) << name;
            EXPECT_NEAR(pixel.green(), kPictureColour.green(), 6) << name;
        }
    }
}

TEST(AvatarPreview, NothingForAFileThatIsNoPictureOrTooLarge)
{
    TempDir dir;
    writeFile(dir.path() / "notes.png", "these are no pixels");
    EXPECT_FALSE(loadAvatarPreview(QString::fromStdString((dir.path() / "notes.png").string())));
    EXPECT_FALSE(loadAvatarPreview(QString::fromStdString((dir.path() / "missing.jpg").string())));
    // 9000 x 9000 is 81 megapixels: refused from the header, before any decoding.
    EXPECT_FALSE(loadAvatarPreview(writePngHeaderOnly(dir, 9000, 9000)));
}

class AvatarChooserTest : public AccountPageTest {
protected:
    void SetUp() override
    {
        AccountPageTest::SetUp();
        // As the main window shows it: in a popover above the window's content.
        popover = new QWidget(window.get(), Qt::Tool);
        auto page = RecordingMainWindow::factory().make(QStringLiteral("UploadAvatar"));
        chooser = dynamic_cast<UploadAvatarViewController*>(page.get());
        ASSERT_NE(chooser, nullptr);
        page.release()->setParent(popover);
        popover->resize(343, 381);
        chooser->resize(343, 381);
        chooser->loadViewIfNeeded();
        popover->show();
    }

    // Chooses the file through the file chooser and waits until the reading has answered.
    void choose(const QString& path)
    {
        dialogs->chosenPath = path;
        QTest::mouseClick(chooser->selectImageButton, Qt::LeftButton);
        ASSERT_TRUE(backgroundWorkDone(chooser));
    }

    QColor previewPixel(QPoint at) { return chooser->selectImageButton->grab().toImage().pixelColor(at); }

    TempDir dir;
    QPointer<QWidget> popover;
    UploadAvatarViewController* chooser = nullptr;
};

TEST_F(AvatarChooserTest, ChosenPictureShowsRoundAndIsHandedOverOnUpload)
{
    EXPECT_FALSE(chooser->uploadButton->isEnabled());
    choose(writePicture(dir, "photo.jpg", QSize(1600, 900), "JPG"));
    EXPECT_EQ(dialogs->openFileTitles, QStringList{QStringLiteral("Choose a profile picture")});
    EXPECT_TRUE(dialogs->openFileFilters.join(' ').contains(QStringLiteral("*.png *.jpg *.jpeg")));
    ASSERT_TRUE(chooser->selectedImage());
    EXPECT_EQ(chooser->selectedImage()->size(), QSize(88, 88));
    EXPECT_TRUE(chooser->uploadButton->isEnabled());
    // Round: the picture in the middle, not in the corners.
    EXPECT_NEAR(previewPixel(QPoint(44, 44)).red(), kPictureColour.red(), 8);
    EXPECT_NE(previewPixel(QPoint(2, 2)).red(), previewPixel(QPoint(44, 44)).red());

    QTest::mouseClick(chooser->uploadButton, Qt::LeftButton);
    EXPECT_EQ(window->calls, std::vector<std::string>{"uploadAvatar"});
    EXPECT_EQ(window->uploaded.size(), QSize(88, 88));
    EXPECT_TRUE(popover->isHidden()) << "the popover closes";
}

TEST_F(AvatarChooserTest, AFileThatIsNoPictureClearsTheChoiceAndCancellingKeepsIt)
{
    choose(writePicture(dir, "photo.png", QSize(200, 200), "PNG"));
    ASSERT_TRUE(chooser->uploadButton->isEnabled());

    dialogs->chosenPath.clear(); // the person cancels
    QTest::mouseClick(chooser->selectImageButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(chooser->selectedImage());
    EXPECT_TRUE(chooser->uploadButton->isEnabled());

    writeFile(dir.path() / "fake.jpeg", "not a jpeg at all");
    choose(QString::fromStdString((dir.path() / "fake.jpeg").string()));
    EXPECT_FALSE(chooser->selectedImage());
    EXPECT_FALSE(chooser->uploadButton->isEnabled());
    EXPECT_GT(previewPixel(QPoint(44, 20)).blue(), previewPixel(QPoint(44, 20)).red())
        << "the placeholder again";

    QTest::mouseClick(chooser->uploadButton, Qt::LeftButton); // disabled: nothing is handed over
    EXPECT_TRUE(window->calls.empty());
}

TEST_F(AvatarChooserTest, APictureBeyondTheSizeLimitLeavesUploadDisabled)
{
    choose(writePicture(dir, "photo.png", QSize(64, 64), "PNG"));
    choose(writePngHeaderOnly(dir, 20000, 20000));
    EXPECT_FALSE(chooser->selectedImage());
    EXPECT_FALSE(chooser->uploadButton->isEnabled());
}

} // namespace
} // namespace calmora::test
