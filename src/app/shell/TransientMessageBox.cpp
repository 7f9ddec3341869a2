#include "app/shell/TransientMessageBox.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVariantAnimation>

namespace calmora {

TransientMessageBox::TransientMessageBox(QWidget* area)
    : QFrame(area), m_text(new QLabel(this)), m_close(new FocusMarked<QToolButton>(this)),
      m_slide(new QVariantAnimation(this)), m_opacity(new QGraphicsOpacityEffect(this)),
      m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    setObjectName(QStringLiteral("messageBox"));
    ViewLayer* card = ViewLayer::of(this);
    card->setBackgroundColor(Palette::cardBackground());
    card->setCornerRadius(12);
    card->setBorder(Palette::green(), 1);
    auto* layout = new QHBoxLayout(this);
    // Slim enough to sit in the top bar beside its controls.
    layout->setContentsMargins(16, 6, 8, 6);
    m_text->setTextFormat(Qt::PlainText); // texts of the web service among them
    setTextColor(m_text, Palette::buttonTitle());
    layout->addWidget(m_text);
    m_close->setObjectName(QStringLiteral("MessageBoxClose"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setToolTip(tr("Close"));
    m_close->setAutoRaise(true);
    m_close->setText(QStringLiteral("×"));
    setTitleColor(m_close, Palette::lightGrey());
    layout->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, &TransientMessageBox::closeClicked);

    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransientMessageBox::timedOut);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTrailing(value.toInt()); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] { m_timer.start(timings.shown); });
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        emit hidden();
    });
    area->installEventFilter(this);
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
    adjustSize();
    if (m_fade->state() == QAbstractAnimation::Running) {
        m_fade->stop();
        m_opacity->setOpacity(1.0);
        setTrailing(kRestingTrailing);
        m_timer.start(timings.shown);
        return;
    }
    if (isVisible()) {
        setTrailing(m_trailing); // the text may have changed the width
        if (m_slide->state() != QAbstractAnimation::Running)
            m_timer.start(timings.shown);
        return;
    }
    m_opacity->setOpacity(1.0);
    setTrailing(-width());
    show();
    raise();
    m_slide->setDuration(static_cast<int>(timings.slide.count()));
    m_slide->setStartValue(-width());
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

void TransientMessageBox::setTrailing(int trailing)
{
    m_trailing = trailing;
    if (QWidget* area = parentWidget())
        move(area->width() - trailing - width(), (area->height() - height()) / 2);
}

bool TransientMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setTrailing(m_trailing);
    return QFrame::eventFilter(watched, event);
}

} // namespace calmora
