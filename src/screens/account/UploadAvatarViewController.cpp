/*
 * Lets the person pick a picture file, previews it in a circle and passes it to the main window. A
 * chosen path goes from chooseImage to useImageFile, which loads it through app::runThen, and then
 * to showChosen, which sets the stored image, the preview and the upload button together. A
 * running count of readings discards results that a later choice has overtaken.
 * uploadImageButtonClicked hands over the stored image and closes the surrounding window.
 */
#include "screens/account/UploadAvatarViewController.h"

#include "app/controls/GreenButton.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "screens/account/AccountPageLook.h"
#include "screens/account/AvatarPreview.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace calmora {

namespace {

// The round preview: the picture (or the placeholder) clipped to a smooth circle, with a green ring while
// the button has the keyboard focus.
class AvatarPreviewButton : public QPushButton {
public:
    explicit AvatarPreviewButton(QWidget* parent) : QPushButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(UploadAvatarViewController::kPreviewSide, UploadAvatarViewController::kPreviewSide);
    }
    void setPicture(const QPixmap& picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving each edge in by 1 turns the 88-wide button into an 86-wide circle. The ring's pen
        // is 2 wide and centred on that edge, so its outer half just fits inside the widget.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addEllipse(circle);
        // The clip applies to the fill and the picture. restore() drops it before the ring is
        // drawn; otherwise the outer half of the ring would be cut away.
        painter.save();
        painter.setClipPath(clip);
        // Painted under the picture, so transparent areas show this colour.
        painter.fillPath(clip, Palette::controlBackground());
        painter.drawPixmap(rect(), m_picture);
        painter.restore();
        // The ring also appears while the button is held down, even without focus.
        if (hasFocus() || isDown()) {
            painter.setPen(QPen(Palette::green(), 2));
            painter.drawEllipse(circle);
        }
    }

private:
    QPixmap m_picture;
};

} // namespace

UploadAvatarViewController::UploadAvatarViewController(QWidget* parent) : NSNavigationController(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 28, 24, 24);
    layout->setSpacing(0);
    auto* title = makeTitle(tr("Change Avatar"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(6);
    auto* hint = makeSubtitle(tr("Click the circle to choose a picture."), this);
    hint->setAlignment(Qt::AlignHCenter);
    layout->addWidget(hint);
    layout->addStretch(1);

    // Kept in a local of the derived type and also stored as a plain QPushButton pointer;
    // showChosen casts that pointer back, so the member must keep pointing to an
    // AvatarPreviewButton.
    auto* preview = new AvatarPreviewButton(this);
    preview->setObjectName(QStringLiteral("SelectImage"));
    preview->setAccessibleName(tr("Choose a profile picture"));
    selectImageButton = preview;
    layout->addWidget(preview, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    uploadButton = new GreenButton(tr("Upload"), this);
    uploadButton->setObjectName(QStringLiteral("UploadAvatar"));
    layout->addWidget(uploadButton);

    connect(selectImageButton, &QPushButton::clicked, this, &UploadAvatarViewController::chooseImage);
    connect(uploadButton, &QPushButton::clicked, this, &UploadAvatarViewController::uploadImageButtonClicked);
}

void UploadAvatarViewController::viewDidLoad()
{
    ViewLayer* layer = ViewLayer::of(this);
    layer->setBackgroundColor(Palette::cardBackground());
    layer->setBorder(Palette::controlBackground(), 1);
    uploadButton->setEnabled(false);
    // The preview is drawn round by its button; the layer says the same for anything inside it.
    ViewLayer::of(selectImageButton)->setCornerRadius(kPreviewSide / 2.0);
    // Starting from "no picture" shows the placeholder and leaves the upload button off through
    // the same path that later choices use.
    showChosen(std::nullopt);
}

void UploadAvatarViewController::chooseImage()
{
    // The page may be gone when the chooser reports a path; the QPointer is then null and the path
    // is dropped.
    QPointer<UploadAvatarViewController> self(this);
    pageDialogs().openFile(window(), tr("Choose a profile picture"), {tr("Pictures (*.png *.jpg *.jpeg)")},
                           [self](const QString& path) {
                               if (self)
                                   self->useImageFile(path);
                           });
}

void UploadAvatarViewController::useImageFile(const QString& path)
{
    // Each reading keeps its own number by value. If picture A starts as 1 and B as 2, m_readings
    // is 2, so A's result is ignored even when it arrives after B's.
    const int reading = ++m_readings;
    app::runThen(
        this, [path] { return loadAvatarPreview(path, kPreviewSide); },
        [this, reading](std::optional<QImage> image) {
            if (reading == m_readings)
                showChosen(std::move(image));
        });
}

// An empty value clears an earlier choice: the placeholder returns and the upload button goes off.
// A reading that yields no image therefore also removes the picture shown before it.
void UploadAvatarViewController::showChosen(std::optional<QImage> image)
{
    m_selectedImage = std::move(image);
    auto* preview = static_cast<AvatarPreviewButton*>(selectImageButton.data());
    if (m_selectedImage)
        preview->setPicture(QPixmap::fromImage(*m_selectedImage));
    else
        preview->setPicture(
            accountImage(QStringLiteral("upload_avatar"), QSize(kPreviewSide, kPreviewSide), this));
    uploadButton->setEnabled(m_selectedImage.has_value());
}

// Without a picture or a host window nothing is handed over and the popover stays open.
void UploadAvatarViewController::uploadImageButtonClicked()
{
    if (!m_selectedImage)
        return;
    auto* host = mainWindowHost(this);
    if (!host)
        return;
    // The image is passed on before the window is closed, while this page and its stored picture
    // still exist. If the page is itself the top-level window, window() returns the page and it
    // isn't closed.
    host->uploadAvatar(*m_selectedImage);
    // Shown in a popover: close it.
    if (QWidget* popover = window(); popover != this)
        popover->close();
}

} // namespace calmora
