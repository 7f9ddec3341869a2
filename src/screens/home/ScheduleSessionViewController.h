#pragma once

#include "app/navigation/NSNavigationController.h"
#include "platform/Clock.h"
#include "records/SessionSchedule.h"
#include "screens/home/ScheduleValidation.h"

#include <QCalendarWidget>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QWidget;

namespace calmora {

class GreenButton;
class StylePopupButtonCell;

// The page "ScheduleSession": creates, edits and removes a scheduled focus session, one-off between
// two date-times or recurring between two times of day on chosen weekdays. The save button is enabled
// only while the inputs form a schedule. A save or removal writes the signed-in user's schedule store
// and asks the helper to reload its schedules; a write that fails keeps the page and says so.
class ScheduleSessionViewController : public NSNavigationController {
    Q_OBJECT
public:
    static constexpr int kRecurringBoxHeight = 36;

    explicit ScheduleSessionViewController(QWidget* parent = nullptr);

    QPointer<QDateTimeEdit> startTimePicker;
    QPointer<QDateTimeEdit> endTimePicker;
    QPointer<QPushButton> startTimeButton;
    QPointer<StylePopupButtonCell> modeButton;
    QPointer<QCheckBox> recurringButton;
    QPointer<QWidget> recurringStackView;
    QPointer<QWidget> recurringBox;
    QPointer<GreenButton> createButton;
    QPointer<QPushButton> nowButton;
    QPointer<QLabel> nowLabel;
    QPointer<QPushButton> closeButton;
    QPointer<QPushButton> removeButton;
    // The uuid of the schedule being edited; none for a new one.
    std::optional<std::string> uuid;

    // Where "now" comes from (the system clock unless a test says otherwise); must outlive the page.
    const platform::Clock* clock = &platform::systemClock();

    // The recurring row's height as the layout gives it: 36 while recurring, 0 for a one-off schedule.
    int recurringBoxHeightConstant() const { return m_recurringBoxHeight; }
    // One flag per weekday button, Sunday first, on when the button is.
    std::vector<bool> recurringMask() const;
    // What the controls hold now.
    ScheduleForm form() const;
    // The schedule the controls form, or nothing (the reason is printed).
    std::optional<SessionSchedule> validate() const;
    void updateRecurringLayout(bool animated);

    void weekDayButtonClicked(QPushButton* button);
    void recurringButtonValueChanged();
    void createButtonClicked();
    void removeButtonClicked();
    void nowButtonClicked();
    void closeButtonClicked();
    void startTimeButtonClicked();
    void dateTimeSelected(const QDate& date);
    void endTimeButtonClicked() {}

    void saveSchedule();
    void removeSchedule();

    // The free-standing date picker of the start-time button, once opened.
    QCalendarWidget* startDatePicker() const { return m_startDatePicker; }

signals:
    // The form's controls are filled (the blocklist menu, and the stored schedule in edit mode).
    void formReady();
    // A save or removal could not write the store; the page stays.
    void writeFailed(const QString& reason);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void buildInterface();
    void revalidate();
    void colourWeekDayButton(QPushButton* button);
    void applyEditMode(const SessionSchedule& schedule);
    void showPendingEditMode();
    void finishWrite(bool written, const QString& failure);

    int m_recurringBoxHeight = 0;
    bool m_blocklistsLoaded = false;
    bool m_editLookupDone = false;
    std::optional<SessionSchedule> m_pendingEdit;
    // The times of the schedule being edited, as stored.
    std::optional<platform::TimePoint> m_storedStart;
    std::optional<platform::TimePoint> m_storedEnd;
    QPointer<QCalendarWidget> m_startDatePicker;
    QPointer<QLabel> m_title;
};

} // namespace calmora
