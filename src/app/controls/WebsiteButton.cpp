#include "app/controls/WebsiteButton.h"

#include "app/controls/ControlImages.h"
#include "app/style/Palette.h"

namespace calmora {

namespace {

constexpr int kImageSize = 24;
constexpr int kTitleGap = 12;
constexpr int kHeight = 24;

} // namespace

WebsiteButton::WebsiteButton(QWidget* parent) : QAbstractButton(parent)
{
    configure(QString());
}

WebsiteButton::WebsiteButton(WebsiteButtonType type, int index, QWidget* parent)
    : QAbstractButton(parent), m_type(type), m_index(index)
{
    setGeometry(0, 0, 80, 24);
}

void WebsiteButton::configure(const QString& title)
{
    setCheckable(true);
    setText(QString());
    setCursor(Qt::PointingHandCursor);
    const QIcon image =
        controlImage(isChecked() ? QStringLiteral("block") : QStringLiteral("radio_button_unchecked"));
    if (image.isNull())
        return;

    auto* imageView = new QLabel(this);
    imageView->setPixmap(image.pixmap(QSize(kImageSize, kImageSize), devicePixelRatioF()));
    imageView->setFixedSize(kImageSize, kImageSize);
    imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageView->show();
    m_imageView = imageView;

    auto* titleView = new QLabel(title, this);
    QFont font = titleView->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    titleView->setFont(font);
    QPalette colours = titleView->palette();
    colours.setColor(QPalette::WindowText, Palette::white());
    titleView->setPalette(colours);
    titleView->setAttribute(Qt::WA_TransparentForMouseEvents);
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
    return {kImageSize + kTitleGap + title, kHeight};
}

void WebsiteButton::placeViews()
{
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

void WebsiteButton::paintEvent(QPaintEvent*) {}

} // namespace calmora
