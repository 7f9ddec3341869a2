/*
 * Draws a card with the current and the longest streak as figures over their units. setupContent
 * builds the labels once, and update() then fills them from `currentStreak` and `longestStreak`,
 * so it has to be called again after either of them changes. Each figure sits with its unit label
 * in a holder of its own, which lets showFigure find the unit from the number's label and keep the
 * plural in step. Without a current streak a second box takes the first one's place, while a
 * missing longest streak shows dashes.
 */
#include "screens/home/StreaksView.h"

#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "screens/home/HomeImages.h"
#include "screens/home/HomeWidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace calmora {

namespace {

// The unit below a figure, in the plural form its number takes.
enum class Unit { minutes, sessions, days };

QString unitText(Unit unit, std::int64_t number)
{
    // tr takes an int for the plural, so larger numbers are capped: 5,000,000,000 becomes
    // 2,147,483,647. Only the choice of plural uses the capped value; showFigure prints the full
    // number.
    const int n = static_cast<int>(std::min<std::int64_t>(number, std::numeric_limits<int>::max()));
    switch (unit) {
    case Unit::minutes:
        return StreaksView::tr("min(s)", "the unit below a number of minutes", n);
    case Unit::sessions:
        return StreaksView::tr("session(s)", "the unit below a number of sessions", n);
    // Days leave the switch for the return at the end, so the function returns a text on each
    // path.
    case Unit::days:
        break;
    }
    return StreaksView::tr("day(s)", "the unit below a number of days", n);
}

// A figure with its unit below it: "125" over "mins".
QWidget* figure(QLabel* value, Unit unit, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The label may come without a parent. Moving it into the holder gives it an owner and makes
    // the unit label its sibling, which showFigure relies on.
    value->setParent(holder);
    layout->addWidget(value);
    // The text for 0 is a placeholder until showFigure writes the form that fits the number.
    QLabel* unitLabel = makeLabel(unitText(unit, 0), 12, QFont::Medium, Palette::secondaryText(), holder);
    unitLabel->setObjectName(QStringLiteral("unit"));
    // The unit is stored on the label as a number so that showFigure can choose the text again
    // without being told which figure it has.
    unitLabel->setProperty("unit", static_cast<int>(unit));
    layout->addWidget(unitLabel);
    return holder;
}

// Shows a figure's number, and its unit in the form that number takes; no number shows "--".
void showFigure(QLabel* value, std::optional<std::int64_t> number)
{
    value->setText(number ? QString::number(*number) : QStringLiteral("--"));
    // The search starts at the holder of this one figure, so the shared object name "unit" finds
    // the right label. With no number the unit takes its form for 0.
    if (auto* unit = value->parentWidget()->findChild<QLabel*>(QStringLiteral("unit")))
        unit->setText(unitText(static_cast<Unit>(unit->property("unit").toInt()), number.value_or(0)));
}

} // namespace

StreaksView::StreaksView(QWidget* parent) : QWidget(parent)
{
    setupContent();
}

QString StreaksView::currentStreakTitleText(std::int64_t numDays)
{
    // Qt puts the number in place of %n and picks the plural by it; the cap is the same as in
    // unitText.
    return tr("You've focused %n day(s) in a row🔥", nullptr,
              static_cast<int>(std::min<std::int64_t>(numDays, std::numeric_limits<int>::max())));
}

void StreaksView::setupContent()
{
    contentView = new QWidget(this);
    contentView->setObjectName(QStringLiteral("streaksContent"));
    paintCard(contentView, Palette::controlBackground(), 8);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(contentView);

    auto* layout = new QVBoxLayout(contentView);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(
        makeLabel(tr("Current streak"), 13, QFont::DemiBold, Palette::lightGrey(), contentView));
    header->addStretch();
    shareButton = new QPushButton(tr("Share"), contentView);
    shareButton->setObjectName(QStringLiteral("StreakShareButton"));
    shareButton->setCursor(Qt::PointingHandCursor);
    shareButton->setFlat(true);
    shareButton->setIcon(tintedHomeIcon(QStringLiteral("share"), QSize(16, 16), Palette::green()));
    shareButton->setIconSize(QSize(16, 16));
    setTitleColor(shareButton, Palette::green());
    QFont shareFont = shareButton->font();
    shareFont.setPixelSize(13);
    shareFont.setWeight(QFont::DemiBold);
    shareButton->setFont(shareFont);
    header->addWidget(shareButton);
    layout->addLayout(header);

    currentStreakBox = new QFrame(contentView);
    currentStreakBox->setObjectName(QStringLiteral("currentStreakBox"));
    paintCard(currentStreakBox, Palette::cardBackground(), 8);
    auto* current = new QVBoxLayout(currentStreakBox);
    current->setContentsMargins(12, 10, 12, 10);
    current->setSpacing(6);
    currentStreakTitle = makeLabel(QString(), 15, QFont::DemiBold, Palette::white(), currentStreakBox);
    currentStreakTitle->setWordWrap(true);
    current->addWidget(currentStreakTitle);
    auto* currentFigures = new QHBoxLayout;
    currentFigures->setSpacing(24);
    // Made without a parent, as figure() below takes them into its holder.
    currentStreakFocusTime = makeLabel(QString(), 20, QFont::Bold, Palette::green());
    currentStreakNumSessions = makeLabel(QString(), 20, QFont::Bold, Palette::white());
    currentFigures->addWidget(figure(currentStreakFocusTime, Unit::minutes, currentStreakBox));
    currentFigures->addWidget(figure(currentStreakNumSessions, Unit::sessions, currentStreakBox));
    currentFigures->addStretch();
    current->addLayout(currentFigures);
    layout->addWidget(currentStreakBox);

    emptyStreakBox = new QFrame(contentView);
    emptyStreakBox->setObjectName(QStringLiteral("emptyStreakBox"));
    paintCard(emptyStreakBox, Palette::cardBackground(), 8);
    auto* empty = new QVBoxLayout(emptyStreakBox);
    empty->setContentsMargins(12, 10, 12, 10);
    empty->setSpacing(4);
    empty->addStretch();
    empty->addWidget(makeLabel(tr("No streak yet"), 15, QFont::DemiBold, Palette::white(), emptyStreakBox));
    auto* hint = makeLabel(tr("Focus today to start a new one."), 13, QFont::Normal, Palette::secondaryText(),
                           emptyStreakBox);
    hint->setWordWrap(true);
    empty->addWidget(hint);
    empty->addStretch();
    layout->addWidget(emptyStreakBox);
    // The empty box takes the room of the current one, so the longest streak stays where it was and the
    // card keeps no hole at its foot.
    currentStreakTitle->setText(currentStreakTitleText(2));
    emptyStreakBox->setMinimumHeight(currentStreakBox->sizeHint().height());
    currentStreakTitle->clear();

    layout->addSpacing(4);
    layout->addWidget(
        makeLabel(tr("Longest streak"), 13, QFont::DemiBold, Palette::lightGrey(), contentView));
    auto* longest = new QHBoxLayout;
    longest->setSpacing(24);
    longestStreakNumDays = makeLabel(QString(), 20, QFont::Bold, Palette::white());
    longestStreakFocusTime = makeLabel(QString(), 20, QFont::Bold, Palette::white());
    longestStreakNumSessions = makeLabel(QString(), 20, QFont::Bold, Palette::white());
    longest->addWidget(figure(longestStreakNumDays, Unit::days, contentView));
    longest->addWidget(figure(longestStreakFocusTime, Unit::minutes, contentView));
    longest->addWidget(figure(longestStreakNumSessions, Unit::sessions, contentView));
    longest->addStretch();
    layout->addLayout(longest);
    layout->addStretch();

    // Comes last because it writes to labels and boxes made above.
    update();
}

// Hides QWidget::update(), which is not virtual: a call on a StreaksView fills the labels, while a
// call through a QWidget pointer only asks for a repaint.
void StreaksView::update()
{
    if (!currentStreak) {
        currentStreakBox->hide();
        emptyStreakBox->show();
    } else {
        currentStreakBox->show();
        emptyStreakBox->hide();
        currentStreakTitle->setText(currentStreakTitleText(currentStreak->numDays()));
        // Whole minutes only, the rest is dropped: 7,559 seconds show as 125.
        showFigure(currentStreakFocusTime, currentStreak->focusSeconds / 60);
        showFigure(currentStreakNumSessions, currentStreak->numSessions);
    }
    if (!longestStreak) {
        // The three figures keep their places and show "--", so the card has the same layout with
        // or without a longest streak.
        for (QLabel* field :
             {longestStreakNumDays.data(), longestStreakFocusTime.data(), longestStreakNumSessions.data()})
            showFigure(field, std::nullopt);
    } else {
        showFigure(longestStreakNumDays, longestStreak->numDays());
        showFigure(longestStreakFocusTime, longestStreak->focusSeconds / 60);
        showFigure(longestStreakNumSessions, longestStreak->numSessions);
    }
}

} // namespace calmora
