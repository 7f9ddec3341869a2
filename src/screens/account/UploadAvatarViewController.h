#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QImage>
#include <QPointer>

#include <optional>

class QPushButton;

namespace calmora {

class GreenButton;

// "UploadAvatar", the avatar chooser in the popover under the avatar button: the person picks a picture
// file, sees it as a round 88 x 88 preview, and hands it to the main window, which uploads it. It is made
// by the page factory but never joins the page stack.
class UploadAvatarViewController : public NSNavigationController {
    Q_OBJECT
public:
    static constexpr int kPreviewSide = 88;

    explicit UploadAvatarViewController(QWidget* parent = nullptr);

    // Shows the preview (round) and opens the file chooser.
    QPointer<QPushButton> selectImageButton;
    // Hands the picture over; enabled exactly while a picture is chosen.
    QPointer<GreenButton> uploadButton;

    // The prepared 88 x 88 picture, when one is chosen.
    const std::optional<QImage>& selectedImage() const { return m_selectedImage; }

    // Opens the file chooser; a chosen file is read in the background and becomes the preview.
    void chooseImage();
    // Reads the picture file at `path` as the chooser does with a chosen file.
    void useImageFile(const QString& path);
    // Hands the picture to the main window and closes the popover.
    void uploadImageButtonClicked();

protected:
    void viewDidLoad() override;

private:
    void showChosen(std::optional<QImage> image);

    std::optional<QImage> m_selectedImage;
    // Counts the files read, so that only the latest choice shows when two readings overlap.
    int m_readings = 0;
};

} // namespace calmora
