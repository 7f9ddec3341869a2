#pragma once

#include "records/StatStreak.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace calmora {

// The streak box of the home page: the current streak (days in a row, focus minutes, sessions), which
// gives way to an empty box while there is none, the longest streak's figures, and a share button whose
// action the host page connects.
class StreaksView : public QWidget {
    Q_OBJECT
public:
    explicit StreaksView(QWidget* parent = nullptr);

    QPointer<QWidget> contentView;
    QPointer<QFrame> currentStreakBox;
    QPointer<QFrame> emptyStreakBox;
    QPointer<QLabel> currentStreakTitle;
    QPointer<QLabel> currentStreakFocusTime;
    QPointer<QLabel> currentStreakNumSessions;
    QPointer<QLabel> longestStreakNumDays;
    QPointer<QLabel> longestStreakFocusTime;
    QPointer<QLabel> longestStreakNumSessions;
    QPointer<QPushButton> shareButton;

    std::optional<StatStreak> currentStreak;
    std::optional<StatStreak> longestStreak;

    // Shows currentStreak and longestStreak; the host sets both first.
    void update();

    // "You've focused N day(s) in a row🔥" in the interface language.
    static QString currentStreakTitleText(std::int64_t numDays);

private:
    void setupContent();
};

} // namespace calmora
