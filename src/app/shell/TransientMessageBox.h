#pragma once

#include <QFrame>
#include <QTimer>

#include <chrono>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QToolButton;
class QVariantAnimation;

namespace calmora {

// The main window's transient message: a card that slides in from the trailing edge of the area it floats
// over, stays a while, then fades out. One restartable timer keeps it: shown again while it shows, it
// stays its full time from then; hidden by its close button or at once, its timer stops.
class TransientMessageBox : public QFrame {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds slide{200};
        std::chrono::milliseconds shown{3000};
        std::chrono::milliseconds fade{200};
    };
    // How far the box rests inside the trailing edge of the area it floats over.
    static constexpr int kRestingTrailing = 16;

    // `area` is the widget it floats over (not in its layout), which clips it as it slides in; the box
    // follows the area's width and is centred on its height.
    explicit TransientMessageBox(QWidget* area);

    Timings timings;

    QLabel* text() const { return m_text; }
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

    // The distance between the box's trailing edge and the area's (the slide moves it).
    int trailing() const { return m_trailing; }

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

    QLabel* m_text;
    QToolButton* m_close;
    QTimer m_timer;
    QVariantAnimation* m_slide;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fade;
    int m_trailing = kRestingTrailing;
};

} // namespace calmora
