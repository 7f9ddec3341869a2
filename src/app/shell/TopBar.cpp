/*
 * Lays out the bar at the top of the window: a free stretch on the left, then the language box,
 * the avatar and the arrow. The message area is not in the layout. It is placed by hand over the
 * free stretch, and follows the language box through resizeEvent and an event filter on the box.
 * Both account buttons end in the one signal accountMenuRequested.
 */
#include "app/shell/TopBar.h"

#include "app/controls/NSClickableBox.h"
#include "app/shell/ShellImages.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>

#include <algorithm>

namespace calmora {

namespace {

constexpr int kAvatarSize = 32;
constexpr int kFlagSize = 24;
// The message strip stays this wide however narrow the window is made, so a long message still reads
// over a few lines rather than a word a line.
constexpr int kMessageStripMinimum = 360;

} // namespace

// The flag and the code are children of the language box, so the box has to be created before
// them.
TopBar::TopBar(QWidget* parent)
    : QWidget(parent), m_messageArea(new QWidget(this)), m_languageBox(new NSClickableBox(this)),
      m_flag(new QLabel(m_languageBox)), m_code(new QLabel(m_languageBox)),
      m_avatar(new FocusMarked<QPushButton>(this)), m_arrow(new FocusMarked<QToolButton>(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 4);
    layout->setSpacing(8);
    // Takes up all spare width, which pushes the controls to the right, and its minimum holds room
    // for the message area, whose own size the layout does not see.
    layout->addSpacerItem(new QSpacerItem(kMessageStripMinimum, 0, QSizePolicy::MinimumExpanding));

    m_messageArea->setObjectName(QStringLiteral("messageArea"));
    m_languageBox->setObjectName(QStringLiteral("LanguageBox"));
    m_languageBox->setAccessibleName(tr("Language"));
    m_languageBox->setToolTip(tr("Language"));
    m_languageBox->setCursor(Qt::PointingHandCursor);
    ViewLayer* outline = ViewLayer::of(m_languageBox);
    outline->setCornerRadius(8);
    outline->setBorder(Palette::controlBackground(), 1);
    auto* languageLayout = new QHBoxLayout(m_languageBox);
    languageLayout->setContentsMargins(8, 4, 10, 4);
    languageLayout->setSpacing(6);
    m_flag->setObjectName(QStringLiteral("languageCountryFlagView"));
    m_flag->setFixedSize(kFlagSize, kFlagSize);
    m_code->setObjectName(QStringLiteral("languageCodeView"));
    setFontPixelSize(m_code, 14, QFont::DemiBold);
    setTextColor(m_code, Palette::buttonTitle());
    languageLayout->addWidget(m_flag);
    languageLayout->addWidget(m_code);
    layout->addWidget(m_languageBox);

    m_avatar->setObjectName(QStringLiteral("AvatarButton"));
    m_avatar->setAccessibleName(tr("Account"));
    m_avatar->setToolTip(tr("Account"));
    m_avatar->setFlat(true);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // Leaves 2 pixels around the 32 pixel icon on each side.
    m_avatar->setFixedSize(kAvatarSize + 4, kAvatarSize + 4);
    m_avatar->setIconSize(QSize(kAvatarSize, kAvatarSize));
    layout->addWidget(m_avatar);

    m_arrow->setObjectName(QStringLiteral("DownArrowButton"));
    m_arrow->setAccessibleName(tr("Account menu"));
    m_arrow->setToolTip(tr("Account menu"));
    m_arrow->setAutoRaise(true);
    m_arrow->setCursor(Qt::PointingHandCursor);
    m_arrow->setIcon(shellImage(QStringLiteral("down-arrow"), QSize(16, 16)));
    layout->addWidget(m_arrow);

    connect(m_avatar, &QPushButton::clicked, this, &TopBar::accountMenuRequested);
    connect(m_arrow, &QToolButton::clicked, this, &TopBar::accountMenuRequested);
    // The language box moves with the window's width and with the width of its code.
    m_languageBox->installEventFilter(this);
}

// Covers changes of the bar's own size; a box that moves or grows while the bar keeps its size is
// caught in eventFilter.
void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMessageArea();
}

bool TopBar::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class returns false, so the box still handles its own
    // move or resize.
    if (watched == m_languageBox && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeMessageArea();
    return QWidget::eventFilter(watched, event);
}

// Spans from the bar's left edge to the language box, with a height that puts its middle level
// with the box's. A box at x 500 and y 12, 36 high, has its centre at 29, which gives an area 500
// wide and 58 high. A box pushed past the left edge gives width 0, not a negative one.
void TopBar::placeMessageArea()
{
    // Centred on the controls, whose top margin is larger than their bottom one.
    m_messageArea->setGeometry(0, 0, std::max(0, m_languageBox->x()),
                               2 * m_languageBox->geometry().center().y());
}

// Hidden buttons take no room in the layout, so the language box moves right and the event filter
// widens the message area to match.
void TopBar::setAccountButtonsVisible(bool visible)
{
    m_avatar->setVisible(visible);
    m_arrow->setVisible(visible);
}

void TopBar::setAvatar(const QPixmap& picture)
{
    // Rounded at the same size as the button's icon size, so the icon is not scaled a second time.
    // A null picture gives a transparent icon, and the button keeps its fixed size.
    m_avatar->setIcon(QIcon(roundImage(picture, kAvatarSize)));
}

} // namespace calmora
