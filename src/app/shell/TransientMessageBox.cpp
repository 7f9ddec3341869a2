#include "app/shell/TransientMessageBox.h"

#include "app/shell/WrappedText.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace calmora {

TransientMessageBox::TransientMessageBox(QWidget* strip, QWidget* parent)
    : QFrame(parent), m_strip(strip), m_text(new WrappedText(this)),
      m_close(new FocusMarked<QToolButton>(this)), m_slide(new QVariantAnimation(this)),
      m_opacity(new QGraphicsOpacityEffect(this)), m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    setObjectName(QStringLiteral("messageBox"));
    ViewLayer* card = ViewLayer::of(this);
    card->setBackgroundColor(Palette::cardBackground());
    card->setCornerRadius(12);
    card->setBorder(Palette::green(), 1);
    auto* layout = new QHBoxLayout(this);
    // Slim enough to sit in the top bar beside its controls.
    layout->setContentsMargins(16, 6, 8, 6);
    // Plain text (texts of the web service among them), over as many lines as the strip needs.
    setTextColor(m_text, Palette::buttonTitle());
    layout->addWidget(m_text, 1);
    m_close->setObjectName(QStringLiteral("MessageBoxClose"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setToolTip(tr("Close"));
    m_close->setAutoRaise(true);
    m_close->setText(QStringLiteral("×"));
    setTitleColor(m_close, Palette::lightGrey());
    layout->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &TransientMessageBox::closeClicked);

    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransientMessageBox::timedOut);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTrailing(value.toInt()); });
    connect(m_slide, &QVariantAnimation::finished, this,
            [this] { m_timer.start(shownTime(m_text->text())); });
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        emit hidden();
    });
    strip->installEventFilter(this);
    hide();
}

bool TransientMessageBox::isShowing() const
{
    return isVisible() && m_fade->state() != QAbstractAnimation::Running;
}

void TransientMessageBox::present(const QString& text)
{
    m_text->setText(text);
    // A screen reader reads the message itself, on the label and on the box around it.
    setAccessibleName(text);
    if (m_fade->state() == QAbstractAnimation::Running) {
        m_fade->stop();
        m_opacity->setOpacity(1.0);
        setTrailing(kRestingTrailing);
        m_timer.start(shownTime(text));
        return;
    }
    if (isVisible()) {
        place(); // the text may have changed the size
        if (m_slide->state() != QAbstractAnimation::Running)
            m_timer.start(shownTime(text));
        return;
    }
    m_opacity->setOpacity(1.0);
    setTrailing(kRestingTrailing); // sized to the text
    const int outside = -width();
    setTrailing(outside);
    show();
    raise();
    m_slide->setDuration(static_cast<int>(timings.slide.count()));
    m_slide->setStartValue(outside);
    m_slide->setEndValue(kRestingTrailing);
    m_slide->start();
}

void TransientMessageBox::fadeOut()
{
    m_timer.stop();
    if (!isVisible() || m_fade->state() == QAbstractAnimation::Running)
        return;
    m_slide->stop();
    m_fade->setDuration(static_cast<int>(timings.fade.count()));
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    m_fade->start();
}

void TransientMessageBox::hideNow()
{
    m_timer.stop();
    m_slide->stop();
    m_fade->stop();
    if (!isVisible())
        return;
    hide();
    emit hidden();
}

std::chrono::milliseconds TransientMessageBox::shownTime(const QString& text) const
{
    // A Han character says about as much as a short word, and takes as long to read.
    int reading = 0;
    for (const QChar character : text)
        reading += character.script() == QChar::Script_Han ? 3 : 1;
    return timings.shown + timings.perCharacter * std::max(0, reading - kGlance);
}

void TransientMessageBox::setTrailing(int trailing)
{
    m_trailing = trailing;
    place();
}

QRect TransientMessageBox::stripRect() const
{
    if (!m_strip || !parentWidget())
        return {};
    return {m_strip->mapTo(parentWidget(), QPoint(0, 0)), m_strip->size()};
}

void TransientMessageBox::place()
{
    const QRect strip = stripRect();
    if (strip.isEmpty())
        return;
    const int oneLine = layout()->sizeHint().width();
    const int widest = std::max(minimumSizeHint().width(), strip.width() - kLeading - kRestingTrailing);
    const int boxWidth = std::min(oneLine, widest);
    // A box of one line is centred on the strip's height; more lines grow downwards from there.
    const int top = strip.top() + (strip.height() - heightForWidth(oneLine)) / 2;
    const QRect box(strip.left() + strip.width() - m_trailing - boxWidth, top, boxWidth,
                    heightForWidth(boxWidth));
    setGeometry(box);
    // On its way in, only the part already within the strip shows.
    // (An empty mask would be none: a box wholly outside keeps a point outside itself.)
    const int within = strip.left() + strip.width() - box.left();
    if (within >= box.width())
        clearMask();
    else if (within > 0)
        setMask(QRect(0, 0, within, box.height()));
    else
        setMask(QRect(-1, -1, 1, 1));
}

bool TransientMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace calmora
