/*
 * Lets the user set up one focus session for later, or change or remove a stored one. The
 * constructor builds the controls, viewDidLoad fills in defaults and asks for the blocklist names,
 * and viewWillAppear looks up the schedule named in the navigation data, if there is one;
 * showPendingEditMode joins the two loads and completes the form. A change to a picker, the check
 * box, a weekday or the menu checks the whole form again and sets the save button. Saving and
 * removing hand copies to background work, and finishWrite then leaves the page or makes it usable
 * again.
 */
#include "screens/home/ScheduleSessionViewController.h"

#include "app/controls/GreenButton.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/AppStyle.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/Translations.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/common/BlocklistTitles.h"
#include "screens/common/MainWindowHost.h"
#include "screens/home/BlocklistNames.h"
#include "screens/home/FirstSessionMark.h"
#include "screens/home/HelperRequests.h"
#include "screens/home/HomeImages.h"
#include "screens/home/HomeWidgets.h"
#include "screens/home/WeekdayButton.h"
#include "screens/home/Weekdays.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <iostream>

namespace calmora {

namespace {

constexpr int kColumnWidth = 460;
// The least side of the free-standing calendar; startTimeButtonClicked gives it more when its size
// hint asks for more.
constexpr int kDatePickerSize = 300;
// Neither format shows seconds, yet the pickers still hold them, which is why form() passes both
// times through shownTime.
const char* const kOneOffFormat = "yyyy-MM-dd   HH:mm";
const char* const kTimeOfDayFormat = "HH:mm";

// Anything finer than a millisecond is dropped, as QDateTime cannot hold it: 1.2345678 s after the
// epoch becomes 1234 ms. A time that went through here may therefore differ from its source.
QDateTime toDateTime(platform::TimePoint time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// The inverse of toDateTime for whole milliseconds, so a time that has made the trip once comes
// back unchanged on later trips.
platform::TimePoint fromDateTime(const QDateTime& time)
{
    return platform::TimePoint(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// The calendars stand out from the page as a card does; the rest is the application's dark palette.
QPalette calendarPalette(QPalette colours)
{
    // The palette is a copy, so roles not set below keep the colours the caller's widget already
    // had.
    colours.setColor(QPalette::Window, Palette::cardBackground());
    colours.setColor(QPalette::Base, Palette::cardBackground());
    colours.setColor(QPalette::AlternateBase, Palette::controlBackground());
    colours.setColor(QPalette::Button, Palette::controlBackground());
    colours.setColor(QPalette::Text, Palette::white());
    colours.setColor(QPalette::WindowText, Palette::white());
    colours.setColor(QPalette::ButtonText, Palette::white());
    colours.setColor(QPalette::Highlight, Palette::green());
    colours.setColor(QPalette::HighlightedText, Palette::white());
    return colours;
}

// A date picker in the look of the pop-up buttons, with its calendar one click away.
QDateTimeEdit* makePicker(const QString& identifier, const QString& name, QWidget* parent)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(identifier);
    picker->setAccessibleName(name);
    picker->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // This must come before calendarWidget() is used below: Qt returns null there while the pop-up
    // is off, or while the display format has no date part. The default format still has one at
    // this point.
    picker->setCalendarPopup(true);
    picker->setMinimumHeight(36);
    setFontPixelSize(picker, 14, QFont::Medium);
    setLook(picker, Look::picker);
    picker->calendarWidget()->setPalette(calendarPalette(picker->calendarWidget()->palette()));
    picker->calendarWidget()->setLocale(interfaceLanguageLocale());
    return picker;
}

} // namespace

// Only builds the controls. The default times and the weekday buttons wait for viewDidLoad, which
// is where `clock` is first read, so a caller can replace the clock after construction.
ScheduleSessionViewController::ScheduleSessionViewController(QWidget* parent) : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("ScheduleSession"));
    buildInterface();
}

void ScheduleSessionViewController::buildInterface()
{
    QVBoxLayout* layout = centredColumn(this, kColumnWidth, 14);
    // The widgets below are children of the column and not of the page, so they are placed and
    // sized within its fixed width.
    QWidget* column = layout->parentWidget();

    auto* header = new QHBoxLayout;
    m_title = makeLabel(tr("Schedule a focus session"), 24, QFont::Bold, Palette::white(), column);
    header->addWidget(m_title);
    header->addStretch();
    closeButton = new QPushButton(QStringLiteral("×"), column);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    // Its title is a sign, not a word.
    closeButton->setAccessibleName(tr("Close without saving"));
    closeButton->setToolTip(tr("Close without saving"));
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFixedSize(32, 32);
    QFont closeFont = closeButton->font();
    closeFont.setPixelSize(22);
    closeButton->setFont(closeFont);
    setTitleColor(closeButton, Palette::lightGrey());
    connect(closeButton, &QPushButton::clicked, this, &ScheduleSessionViewController::closeButtonClicked);
    header->addWidget(closeButton);
    layout->addLayout(header);
    layout->addSpacing(4);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    // The controls of the grid are made before their labels because each label needs its control
    // as buddy.
    startTimePicker = makePicker(QStringLiteral("StartTimePicker"), tr("Starts"), column);
    endTimePicker = makePicker(QStringLiteral("EndTimePicker"), tr("Ends"), column);
    startTimeButton = new QPushButton(column);
    startTimeButton->setObjectName(QStringLiteral("StartDateButton"));
    startTimeButton->setAccessibleName(tr("Show a calendar"));
    startTimeButton->setToolTip(tr("Show a calendar"));
    startTimeButton->setCursor(Qt::PointingHandCursor);
    startTimeButton->setFlat(true);
    startTimeButton->setFixedSize(36, 36);
    startTimeButton->setIcon(tintedHomeIcon(QStringLiteral("calendar"), QSize(20, 20), Palette::green()));
    startTimeButton->setIconSize(QSize(20, 20));
    connect(startTimeButton, &QPushButton::clicked, this,
            &ScheduleSessionViewController::startTimeButtonClicked);
    modeButton = new StylePopupButtonCell(column);
    modeButton->setObjectName(QStringLiteral("BlocklistMenu"));
    modeButton->setAccessibleName(tr("Blocklist"));

    // The buddy ties the text to its control for keyboard mnemonics and for screen readers.
    const auto rowLabel = [column](const QString& text, QWidget* buddy) {
        auto* label = makeLabel(text, 14, QFont::Medium, Palette::lightGrey(), column);
        label->setBuddy(buddy);
        return label;
    };
    grid->addWidget(rowLabel(tr("Starts"), startTimePicker), 0, 0);
    grid->addWidget(startTimePicker, 0, 1);
    grid->addWidget(startTimeButton, 0, 2);
    grid->addWidget(rowLabel(tr("Ends"), endTimePicker), 1, 0);
    grid->addWidget(endTimePicker, 1, 1);
    grid->addWidget(rowLabel(tr("Blocklist"), modeButton), 2, 0);
    grid->addWidget(modeButton, 2, 1);
    layout->addLayout(grid);

    recurringButton = new QCheckBox(tr("Repeat every week"), column);
    recurringButton->setObjectName(QStringLiteral("RecurringButton"));
    recurringButton->setCursor(Qt::PointingHandCursor);
    setFontPixelSize(recurringButton, 14);
    layout->addWidget(recurringButton);

    recurringBox = new QWidget(column);
    recurringBox->setObjectName(QStringLiteral("recurringBox"));
    auto* boxLayout = new QHBoxLayout(recurringBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // The weekday buttons go into this inner widget in viewDidLoad. The outer box is the one that
    // is hidden and resized, so the row can grow without touching the buttons or their order.
    recurringStackView = new QWidget(recurringBox);
    auto* days = new QHBoxLayout(recurringStackView);
    days->setContentsMargins(0, 6, 0, 6);
    days->setSpacing(12);
    boxLayout->addWidget(recurringStackView);
    boxLayout->addStretch();
    layout->addWidget(recurringBox);
    layout->addSpacing(6);

    createButton = makeGreenButton(tr("Create"), column);
    createButton->setObjectName(QStringLiteral("CreateButton"));
    connect(createButton, &QPushButton::clicked, this, &ScheduleSessionViewController::createButtonClicked);
    layout->addWidget(createButton);

    removeButton = new QPushButton(tr("Remove this schedule"), column);
    removeButton->setObjectName(QStringLiteral("RemoveButton"));
    removeButton->setFlat(true);
    removeButton->setCursor(Qt::PointingHandCursor);
    connect(removeButton, &QPushButton::clicked, this, &ScheduleSessionViewController::removeButtonClicked);
    layout->addWidget(removeButton, 0, Qt::AlignHCenter);

    auto* now = new QHBoxLayout;
    now->setSpacing(12);
    nowLabel = makeLabel(tr("Rather focus right away?"), 14, QFont::Normal, Palette::secondaryText(), column);
    now->addWidget(nowLabel);
    now->addStretch();
    nowButton = new QPushButton(tr("Start now"), column);
    nowButton->setObjectName(QStringLiteral("NowButton"));
    nowButton->setCursor(Qt::PointingHandCursor);
    nowButton->setFlat(true);
    nowButton->setMinimumSize(120, 36);
    setTitleColor(nowButton, Palette::white());
    connect(nowButton, &QPushButton::clicked, this, &ScheduleSessionViewController::nowButtonClicked);
    now->addWidget(nowButton);
    layout->addSpacing(8);
    layout->addLayout(now);

    // Connected last, when the controls that revalidate reads exist. The rules combine several
    // inputs, so a change to one of them needs the whole form checked, not just that field.
    for (QDateTimeEdit* picker : {startTimePicker.data(), endTimePicker.data()})
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, &ScheduleSessionViewController::revalidate);
    // stateChanged also fires when code sets the box, so applyEditMode switches the layout through
    // the same slot as a click does.
    connect(recurringButton, &QCheckBox::stateChanged, this,
            &ScheduleSessionViewController::recurringButtonValueChanged);
    connect(modeButton, &QComboBox::currentIndexChanged, this, &ScheduleSessionViewController::revalidate);
}

void ScheduleSessionViewController::viewDidLoad()
{
    NSNavigationController::viewDidLoad();
    // These two belong to edit mode; applyEditMode shows them again once a stored schedule has
    // been found.
    closeButton->hide();
    removeButton->hide();

    // The default is one hour from now. Opened at 14:03:27.8, the pickers hold 14:03:27 and
    // 15:03:27, and form() reads them as 14:03 and 15:03. A start slightly in the past is
    // accepted, since validateSchedule compares only the end with the present.
    const auto start = std::chrono::floor<std::chrono::seconds>(clock->now());
    startTimePicker->setDateTime(toDateTime(start));
    endTimePicker->setDateTime(toDateTime(start + std::chrono::seconds(3600)));

    modeButton->clear();
    // The names may arrive before or after the look-up in viewWillAppear, so this callback only
    // records that its half is done and lets showPendingEditMode decide whether the form is
    // complete.
    loadBlocklistNames(this, [this](const QStringList& names) {
        setBlocklistChoices(*modeButton, names);
        m_blocklistsLoaded = true;
        revalidate();
        showPendingEditMode();
    });
    setTitleColor(recurringButton, Palette::buttonTitle());

    // The cast relies on buildInterface having given this widget a QHBoxLayout.
    auto* days = static_cast<QHBoxLayout*>(recurringStackView->layout());
    // The order of adding is the order of the mask: recurringMask and applyEditMode find a day by
    // its position in this layout. Qt numbers the days from 1 for Monday to 7 for Sunday, so tag 0
    // asks for day 7 and tags 1 to 6 are used as they are.
    for (int tag = 0; tag < 7; ++tag) {
        auto* day = new WeekdayButton(weekdayAbbreviation(tag), recurringStackView);
        day->setObjectName(QStringLiteral("Day%1").arg(tag));
        // Sunday first, as the mask counts, whatever the locale's first weekday.
        day->setAccessibleName(QLocale().dayName(tag == 0 ? 7 : tag));
        day->setProperty("tag", tag);
        connect(day, &QPushButton::clicked, this, [this, day] { weekDayButtonClicked(day); });
        days->addWidget(day);
    }
    // Puts the page into its one-off state at once: date and time shown, weekday row hidden with
    // height 0.
    updateRecurringLayout(false);

    ViewLayer* now = ViewLayer::of(nowButton);
    now->setBackgroundColor(Palette::controlBackground());
    now->setCornerRadius(12);
    revalidate();
    setTitleColor(removeButton, Palette::secondaryText());
}

void ScheduleSessionViewController::viewWillAppear()
{
    NSNavigationController::viewWillAppear();
    const auto text = navigationData().text();
    // Without a text in the navigation data the page makes a new schedule; there is nothing to
    // look up, so that half counts as done straight away.
    if (!text) {
        m_editLookupDone = true;
        showPendingEditMode();
        return;
    }
    // The user id is read here and copied into the work, which then needs nothing from the page
    // while it runs.
    const std::string userId = User::current()->userId();
    const std::string wanted = text->toStdString();
    app::runThen(
        this, [userId, wanted] { return SessionScheduleManager(userId, true).findSchedule(wanted); },
        [this](std::optional<SessionSchedule> found) {
            // When no schedule is found this stays empty, and the page remains a form for a new
            // one, with `uuid` unset.
            m_pendingEdit = std::move(found);
            m_editLookupDone = true;
            showPendingEditMode();
        });
}

// The stored schedule is shown once the blocklist menu is there to select its blocklist in.
void ScheduleSessionViewController::showPendingEditMode()
{
    // Both loads end here. The one that finishes first finds the other's flag still false and
    // returns; the second goes on, whichever it is.
    if (!m_blocklistsLoaded || !m_editLookupDone)
        return;
    // Cleared after use, so that a later pass through here does not write the stored values over
    // what the user has changed since.
    if (m_pendingEdit) {
        applyEditMode(*m_pendingEdit);
        m_pendingEdit.reset();
    }
    emit formReady();
}

void ScheduleSessionViewController::applyEditMode(const SessionSchedule& schedule)
{
    // From here on the page is in edit mode: saveSchedule updates instead of inserting, and
    // removeSchedule has something to remove.
    uuid = schedule.uuid;
    recurringButton->setCheckState(schedule.recurring ? Qt::Checked : Qt::Unchecked);
    if (schedule.recurringMask) {
        const auto& mask = *schedule.recurringMask;
        auto* days = recurringStackView->layout();
        // The loop stops at the shortest of seven days, the stored mask and the buttons present. A
        // shorter mask leaves the remaining buttons as they are.
        for (int i = 0; i < 7 && i < static_cast<int>(mask.size()) && i < days->count(); ++i) {
            if (auto* day = qobject_cast<QPushButton*>(days->itemAt(i)->widget())) {
                day->setChecked(mask[static_cast<std::size_t>(i)]);
                // setChecked does not emit clicked, so weekDayButtonClicked does not run and the
                // colour has to be set here.
                colourWeekDayButton(day);
            }
        }
    }
    updateRecurringLayout(false);
    // The trip through QDateTime cuts the stored time to milliseconds, the precision the picker
    // gives back. Without it a stored 09:00:12.3456 would never equal the picker's 09:00:12.345,
    // and shownTime would cut an untouched time to 09:00:00.
    m_storedStart = fromDateTime(toDateTime(schedule.startTime));
    m_storedEnd = fromDateTime(toDateTime(schedule.endTime));
    startTimePicker->setDateTime(toDateTime(schedule.startTime));
    endTimePicker->setDateTime(toDateTime(schedule.endTime));
    chooseBlocklist(*modeButton, schedule.mode);
    m_title->setText(tr("Edit the scheduled session"));
    createButton->setText(tr("Save"));
    closeButton->show();
    removeButton->show();
    nowButton->hide();
    nowLabel->hide();
    // The button tells the truth about the stored values too (a one-off in the past cannot be saved).
    revalidate();
}

void ScheduleSessionViewController::colourWeekDayButton(QPushButton* button)
{
    const bool on = button->isChecked();
    ViewLayer::of(button)->setBackgroundColor(on ? Palette::selectionBackground()
                                                 : Palette::controlBackground());
    setTitleColor(button, on ? Palette::white() : Palette::lightGrey());
}

// Reads the flags in layout order, so Monday and Wednesday give false, true, false, true, false,
// false, false. Before viewDidLoad has added the buttons the mask is empty, which counts as no day
// chosen.
std::vector<bool> ScheduleSessionViewController::recurringMask() const
{
    std::vector<bool> mask;
    auto* days = recurringStackView->layout();
    for (int i = 0; i < days->count(); ++i) {
        if (auto* day = qobject_cast<QPushButton*>(days->itemAt(i)->widget()))
            mask.push_back(day->isChecked());
    }
    return mask;
}

ScheduleForm ScheduleSessionViewController::form() const
{
    ScheduleForm form;
    form.mode = chosenBlocklist(*modeButton);
    // The partly checked state is kept apart as `mixed`; validateSchedule tests only for `on`, so
    // it treats that state by the one-off rules.
    switch (recurringButton->checkState()) {
    case Qt::Checked:
        form.recurring = ScheduleForm::Recurring::on;
        break;
    case Qt::Unchecked:
        form.recurring = ScheduleForm::Recurring::off;
        break;
    default:
        form.recurring = ScheduleForm::Recurring::mixed;
        break;
    }
    form.mask = recurringMask();
    // For a new schedule no stored time is set, so the seconds are cut: 14:03:27 in the picker
    // gives 14:03:00. In edit mode a time that still equals the stored one keeps its seconds.
    form.start = shownTime(fromDateTime(startTimePicker->dateTime()), m_storedStart);
    form.end = shownTime(fromDateTime(endTimePicker->dateTime()), m_storedEnd);
    return form;
}

std::optional<SessionSchedule> ScheduleSessionViewController::validate() const
{
    auto result = validateSchedule(form(), clock->now());
    // A missing blocklist gives no schedule and an empty message, so nothing is printed for it.
    // Since revalidate comes through here, the reason is printed again at each change that leaves
    // the form invalid.
    if (!result.message.empty())
        std::cout << result.message + "\n" << std::flush;
    return std::move(result.schedule);
}

void ScheduleSessionViewController::revalidate()
{
    createButton->setEnabled(validate().has_value());
}

void ScheduleSessionViewController::updateRecurringLayout(bool animated)
{
    const Qt::CheckState state = recurringButton->checkState();
    // A partly checked box says neither one-off nor recurring, so the layout that is already there
    // stays.
    if (state == Qt::PartiallyChecked)
        return;
    const bool recurring = state == Qt::Checked;
    // Read before the box is shown or resized, as this is where the animation starts.
    const int from = recurringBox->height();
    // Holds the final height at once, even while the animation is still on its way there.
    m_recurringBoxHeight = recurring ? kRecurringBoxHeight : 0;
    recurringBox->setVisible(recurring);
    const QString format = QLatin1String(recurring ? kTimeOfDayFormat : kOneOffFormat);
    for (QDateTimeEdit* picker : {startTimePicker.data(), endTimePicker.data()}) {
        picker->setDisplayFormat(format);
        // A time-only format holds the picker to the day it shows, and the date format that returns
        // never lets it go: every day is open again.
        if (!recurring) {
            picker->clearMinimumDateTime();
            picker->clearMaximumDateTime();
        }
        // The calendar picks a date, and a recurring schedule shows only times of day.
        picker->setCalendarPopup(!recurring);
    }
    // Only opening the row is animated; closing it, or setting up the page, takes effect
    // immediately.
    if (!animated || !recurring) {
        recurringBox->setFixedHeight(m_recurringBoxHeight);
        return;
    }
    // The box owns the animation and is also the context of the connection, so the lambda cannot
    // run on a deleted box. A finished animation deletes itself.
    auto* grow = new QVariantAnimation(recurringBox);
    grow->setDuration(250);
    // A box that has not been laid out yet can report more than 36; the cap keeps the row from
    // shrinking when it should open.
    grow->setStartValue(std::min(from, kRecurringBoxHeight));
    grow->setEndValue(kRecurringBoxHeight);
    connect(grow, &QVariantAnimation::valueChanged, recurringBox,
            [box = recurringBox](const QVariant& height) { box->setFixedHeight(height.toInt()); });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScheduleSessionViewController::weekDayButtonClicked(QPushButton* button)
{
    // Qt changes a checkable button's state before it emits clicked, so the colour and the mask
    // both see the new state.
    colourWeekDayButton(button);
    revalidate();
}

void ScheduleSessionViewController::recurringButtonValueChanged()
{
    // The check follows the switch because the two modes have different rules: 23:30 to 00:30 the
    // next day is valid as a one-off but not as a recurring session, whose end must be later in
    // the day than its start.
    updateRecurringLayout(true);
    revalidate();
}

void ScheduleSessionViewController::createButtonClicked()
{
    saveSchedule();
}

void ScheduleSessionViewController::removeButtonClicked()
{
    removeSchedule();
}

void ScheduleSessionViewController::nowButtonClicked()
{
    // Kept in a local because the page leaves the container at the pop, and the push still has to
    // reach it. Popping first makes the new page take this one's place instead of lying on top of
    // it.
    auto* container = navigationController();
    if (!container)
        return;
    container->pop();
    container->pushController(QStringLiteral("AddSession"));
}

void ScheduleSessionViewController::closeButtonClicked()
{
    if (auto* container = navigationController())
        container->pop();
}

void ScheduleSessionViewController::startTimeButtonClicked()
{
    // One picker at most: the button shows it, or hides it again.
    if (m_startDatePicker) {
        m_startDatePicker->setVisible(m_startDatePicker->isHidden());
        m_startDatePicker->raise();
        return;
    }
    // Made at the first click and owned by the page. It is in no layout, so it floats over the
    // form and has to be placed and raised by hand.
    m_startDatePicker = new QCalendarWidget(this);
    m_startDatePicker->setObjectName(QStringLiteral("startDatePicker"));
    m_startDatePicker->setAccessibleName(tr("Start date"));
    m_startDatePicker->setAutoFillBackground(true);
    m_startDatePicker->setPalette(calendarPalette(m_startDatePicker->palette()));
    m_startDatePicker->setGridVisible(false);
    m_startDatePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names in the interface's language, and room for all seven columns.
    m_startDatePicker->setLocale(interfaceLanguageLocale());
    // A locale whose week starts on another day moves the columns under the highlighted cell, which
    // then marks a neighbouring day: today is selected again in the new layout.
    m_startDatePicker->setSelectedDate(m_startDatePicker->selectedDate());
    // Measured after the locale is set, since longer day and month names can ask for more width.
    const QSize fit = m_startDatePicker->sizeHint();
    m_startDatePicker->setFixedSize(std::max(kDatePickerSize, fit.width()),
                                    std::max(kDatePickerSize, fit.height()));
    connect(m_startDatePicker, &QCalendarWidget::clicked, this,
            &ScheduleSessionViewController::dateTimeSelected);
    // Where the pointer is, kept inside the page.
    const QPoint at = mapFromGlobal(QCursor::pos());
    // On a page 800 wide with a calendar 320 wide, a pointer at 700 puts the left edge at 480. The
    // inner max keeps the upper bound at 0 or more when the calendar is larger than the page, as
    // std::clamp needs its bounds in order.
    m_startDatePicker->move(std::clamp(at.x(), 0, std::max(0, width() - m_startDatePicker->width())),
                            std::clamp(at.y(), 0, std::max(0, height() - m_startDatePicker->height())));
    m_startDatePicker->show();
    m_startDatePicker->raise();
}

void ScheduleSessionViewController::dateTimeSelected(const QDate& date)
{
    std::cout << "selected " + date.toString(Qt::ISODate).toStdString() + "\n" << std::flush;
}

void ScheduleSessionViewController::saveSchedule()
{
    markFirstSession();
    // Checked again at the click, because time has passed since the button was enabled and the end
    // of a one-off may now lie in the past.
    auto schedule = validate();
    if (!schedule)
        return;
    const bool editing = uuid.has_value();
    // validate() makes a new SessionSchedule from the controls; giving it the stored uuid lets the
    // update reach the existing row.
    if (editing)
        schedule->uuid = *uuid;
    const std::string userId = User::current()->userId();
    // Switched off before the work starts, so a double click does not write twice. finishWrite
    // restores them if the write fails.
    createButton->setEnabled(false);
    removeButton->setEnabled(false);
    app::runThen(
        this,
        [userId, stored = *schedule, editing] {
            SessionScheduleManager store(userId, false);
            return editing ? store.update(stored) : store.insert(stored);
        },
        [this](bool written) { finishWrite(written, tr("The schedule could not be saved.")); });
}

void ScheduleSessionViewController::removeSchedule()
{
    // Only a schedule loaded by applyEditMode has a uuid; a new one has nothing in the store to
    // remove.
    if (!uuid)
        return;
    const std::string userId = User::current()->userId();
    createButton->setEnabled(false);
    removeButton->setEnabled(false);
    app::runThen(
        this,
        [userId, removed = *uuid] { return SessionScheduleManager(userId, false).markDeleted(removed); },
        [this](bool written) { finishWrite(written, tr("The schedule could not be removed.")); });
}

// After a write: the helper reloads and the page goes, or the page stays and says what failed.
void ScheduleSessionViewController::finishWrite(bool written, const QString& failure)
{
    if (!written) {
        // The save button goes through the check instead of simply being enabled, since a one-off
        // may have run out during the write.
        revalidate();
        removeButton->setEnabled(true);
        // Without a main window around the page no message is shown, but the signal below still
        // reports the failure.
        if (auto* host = mainWindowHost(this))
            host->showMessage(failure);
        emit writeFailed(failure);
        return;
    }
    const std::string userId = User::current()->userId();
    // Asked only after the write has succeeded, so the reload finds the changed store. The id is
    // captured by value and does not depend on the page, which is popped next.
    HelperRequests::tell([userId](BrisktideHelperProtocol& helper,
                                  auto reply) { helper.reloadSessionScheduleWithUserId(userId, reply); },
                         "reloadSessionSchedule: ");
    if (auto* container = navigationController())
        container->pop();
}

} // namespace calmora
