/*
 * Builds a checkable row from two child labels, an image and a title, on a button that paints only
 * its focus mark. configure reads the checked state to pick the image, creates the labels and
 * fixes the height; placeViews then positions them, and does so again after a resize. Both labels
 * let mouse events through, so a click on them reaches the button.
 */
#include "app/controls/WebsiteButton.h"

#include "app/controls/ControlImages.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"

#include <QPainter>

namespace calmora {

namespace {

constexpr int kImageSize = 24;
constexpr int kTitleGap = 12;
constexpr int kHeight = 24;

} // namespace

// Checkable from the start, so the creator can set the state before configure.
WebsiteButton::WebsiteButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    configure(QString());
}

WebsiteButton::WebsiteButton(WebsiteButtonType type, int index, QWidget* parent)
    : QAbstractButton(parent), m_type(type), m_index(index)
{
    setCheckable(true);
    // This constructor does not run configure, so the button has no labels until its creator calls
    // it.
    setGeometry(0, 0, 80, 24);
}

void WebsiteButton::configure(const QString& title)
{
    setCheckable(true);
    setText(QString());
    setAccessibleName(title); // the title is a child label; assistive technology reads the button
    setCursor(Qt::PointingHandCursor);
    const QIcon image =
        controlImage(isChecked() ? QStringLiteral("block") : QStringLiteral("radio_button_unchecked"));
    // Without an image this call makes neither label, though the accessible name is already set.
    if (image.isNull())
        return;

    auto* imageView = new QLabel(this);
    // The pixel ratio gives enough pixels for a dense screen while the label stays 24 logical
    // pixels wide.
    imageView->setPixmap(image.pixmap(QSize(kImageSize, kImageSize), devicePixelRatioF()));
    imageView->setFixedSize(kImageSize, kImageSize);
    imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown.
    imageView->show();
    m_imageView = imageView;

    auto* titleView = new QLabel(title, this);
    // QLabel guesses the format by default; plain text shows a title with markup characters as it
    // is written.
    titleView->setTextFormat(Qt::PlainText);
    QFont font = titleView->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    titleView->setFont(font);
    QPalette colours = titleView->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        colours.setColor(role, Palette::white());
    titleView->setPalette(colours);
    titleView->setForegroundRole(QPalette::WindowText);
    titleView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // placeViews centres the title by its height, so the label needs its final size first.
    titleView->adjustSize();
    titleView->show();
    m_titleView = titleView;

    setFixedHeight(kHeight);
    placeViews();
    updateGeometry();
}

QSize WebsiteButton::sizeHint() const
{
    const int title = m_titleView ? m_titleView->sizeHint().width() : 0;
    // A title 70 wide gives 24 + 12 + 70 = 106; without a title label the hint is 36.
    return {kImageSize + kTitleGap + title, kHeight};
}

void WebsiteButton::placeViews()
{
    // A resize can come before configure has made the labels, so each is checked.
    if (m_imageView)
        m_imageView->move(0, (height() - kImageSize) / 2);
    if (m_titleView)
        m_titleView->move(kImageSize + kTitleGap, (height() - m_titleView->height()) / 2);
}

void WebsiteButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeViews();
}

// The row draws only its focus mark; the image and the title are its children.
void WebsiteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFocusMark(this, painter, rect());
}

} // namespace calmora
