#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;
class QVariantAnimation;

namespace calmora {

class WrappedText;

// The main window's transient message: a card that slides in from the trailing edge of a strip, stays a
// while, then fades out. It is as wide as its text on one line and no wider than the strip: a longer text
// goes over more lines and the card grows downwards, over what lies below the strip, so every message is
// read whole. A long message stays longer. One restartable timer keeps it: shown again while it shows, it
// stays its full time from then; hidden by its close button or at once, its timer stops.
class TransientMessageBox : public QFrame {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds slide{200};
        // How long a message of a glance stays; each further character adds its reading time.
        std::chrono::milliseconds shown{3000};
        std::chrono::milliseconds fade{200};
        std::chrono::milliseconds perCharacter{60};
    };
    // How far the box rests inside the trailing edge of the strip, and at least from its leading edge.
    static constexpr int kRestingTrailing = 16;
    static constexpr int kLeading = 16;
    // The characters read at a glance, within the time `shown`.
    static constexpr int kGlance = 40;

    // `strip` is the part of `parent` where the box rests: it slides in from the strip's trailing edge,
    // seen only within the strip, and rests there, a one-line box centred on the strip's height. The box
    // floats over `parent` (not in its layout) and follows the strip's place and size.
    TransientMessageBox(QWidget* strip, QWidget* parent);

    Timings timings;

    WrappedText* text() const { return m_text; }
    QToolButton* closeButton() const { return m_close; }
    // The timer that ends the showing; it runs from the end of the slide until the fade starts.
    const QTimer& timer() const { return m_timer; }
    // Shown, or on its way in; false while it fades out or is hidden.
    bool isShowing() const;

    // Shows the text: slides in when hidden; already showing, it takes the text and its timer starts
    // again; fading out, it comes back at full opacity.
    void present(const QString& text);
    // Fades out and hides; the timer stops. Nothing when it is hidden or already fading.
    void fadeOut();
    // Hides at once, without a fade; the timer stops.
    void hideNow();

    // The distance between the box's trailing edge and the strip's (the slide moves it).
    int trailing() const { return m_trailing; }
    // How long the text stays once the box has slid in.
    std::chrono::milliseconds shownTime(const QString& text) const;

signals:
    void closeClicked();
    // The time to show is over.
    void timedOut();
    // The box is hidden again (after its fade, or at once).
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTrailing(int trailing);
    // Sizes the box to its text within the strip and puts it `m_trailing` inside the strip's trailing edge.
    void place();
    // The place of the strip in the parent's coordinates.
    QRect stripRect() const;

    QPointer<QWidget> m_strip;
    WrappedText* m_text;
    QToolButton* m_close;
    QTimer m_timer;
    QVariantAnimation* m_slide;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fade;
    int m_trailing = kRestingTrailing;
};

} // namespace calmora
