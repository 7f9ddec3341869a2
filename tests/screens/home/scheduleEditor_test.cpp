// The page "ScheduleSession" against a sample account's schedule store and a helper on the real socket.
#include "HomeTestSupport.h"

#include "SampleAccount.h"
#include "app/controls/GreenButton.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"
#include "platform/LocalCalendar.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/ScheduleSessionViewController.h"
#include "support/qt/QtTestEnvironment.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <filesystem>

using namespace calmora;
using namespace std::chrono;

namespace {

// The extra 567 ms let the tests see where the page cuts a time down to whole seconds.
platform::TimePoint wednesdayMorning()
{
    return platform::fromLocalDateTime({2024, 5, 8, 8, 0, 0}) + milliseconds(567);
}

QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute));
}

// SetUp opens Home first, so that the editor has a page beneath it to return to; a finished save
// or removal is recognised by Home being alone on the stack. The user is named after the test,
// which keeps one test's schedules out of another's. The window is declared last and therefore
// destroyed first, while the clock it points to still exists.
class ScheduleEditorTest : public test::QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        sample::SampleAccountOptions options;
        options.now = clock.now();
        options.daysOfHistory = 3;
        options.userId =
            std::string("editor-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        userId = sample::fillSampleAccount(options);
        // Gives the menu its blocklists to choose from; several tests pick "Games" there.
        test::installBuiltinBlocklists();
        window.clock = &clock;
        window.show();
        window.pushController(QStringLiteral("Home"));
    }
    void TearDown() override
    {
        window.popAll();
        QtTest::TearDown();
    }

    // Without data the page makes a new schedule; a uuid as text opens that schedule for editing.
    // The form counts as filled at formReady, so the helper waits for it before a test reads a
    // field.
    ScheduleSessionViewController& openEditor(const NavigationData& data = {})
    {
        window.pushController(QStringLiteral("ScheduleSession"), data);
        auto* page = window.top<ScheduleSessionViewController>();
        QSignalSpy ready(page, &ScheduleSessionViewController::formReady);
        EXPECT_TRUE(test::waitFor([&] { return ready.count() == 1; }));
        return *page;
    }
    // The tag is the weekday counted from Sunday as 0 and matches the index in the recurring mask.
    QPushButton* day(ScheduleSessionViewController& page, int tag)
    {
        return page.recurringStackView->findChild<QPushButton*>(QStringLiteral("Day%1").arg(tag));
    }
    // Opens the store anew at each call, so the tests see what the page has written.
    SessionScheduleManager store() { return SessionScheduleManager(userId, true); }
    // The sample account holds two schedules: the weekday series and this one-off, on 9 May from
    // 14:00 to 15:00.
    std::optional<SessionSchedule> oneOff()
    {
        for (const auto& schedule : store().activeSchedules())
            if (!schedule.recurring)
                return schedule;
        return std::nullopt;
    }
    // The last stored schedule of a blocklist, as the page saved it.
    std::optional<SessionSchedule> scheduleOf(const std::string& mode)
    {
        std::optional<SessionSchedule> found;
        for (const auto& schedule : store().activeSchedules())
            if (schedule.mode == mode)
                found = schedule;
        return found;
    }

    platform::ManualClock clock{wednesdayMorning()};
    std::string userId;
    test::FakeHelperService helper;
    test::TestMainWindow window;
};

TEST_F(ScheduleEditorTest, FreshPageOffersAnHourFromNow)
{
    auto& page = openEditor();
    // The page drops the 567 ms, so the start is 08:00:00 and the end 09:00:00.
    const auto start = floor<seconds>(clock.now());
    EXPECT_EQ(page.startTimePicker->dateTime().toMSecsSinceEpoch(),
              duration_cast<milliseconds>(start.time_since_epoch()).count());
    EXPECT_EQ(page.startTimePicker->dateTime().secsTo(page.endTimePicker->dateTime()), 3600);
    EXPECT_EQ(page.recurringButton->checkState(), Qt::Unchecked);
    EXPECT_EQ(page.modeButton->currentText(), "Social Media");
    EXPECT_TRUE(page.createButton->isEnabled());
    EXPECT_EQ(page.createButton->text(), "Create");
    EXPECT_TRUE(page.closeButton->isHidden());
    EXPECT_TRUE(page.removeButton->isHidden());
    EXPECT_FALSE(page.nowButton->isHidden());
}

TEST_F(ScheduleEditorTest, RecurringShowsTheWeekdayRowAndNeedsADay)
{
    auto& page = openEditor();
    page.recurringButton->click();
    EXPECT_FALSE(page.recurringBox->isHidden());
    EXPECT_EQ(page.recurringBoxHeightConstant(), 36);
    // Weekly times have no date, so the field shows the time alone until the box is unticked
    // again.
    EXPECT_EQ(page.startTimePicker->displayFormat(), "HH:mm");
    // A weekly schedule without a weekday does not pass the form's check, and the page shows this
    // by disabling the button before it can be clicked.
    EXPECT_FALSE(page.createButton->isEnabled());

    QTest::mouseClick(day(page, 1), Qt::LeftButton);
    EXPECT_TRUE(page.createButton->isEnabled());
    EXPECT_EQ(ViewLayer::of(day(page, 1))->backgroundColor(), Palette::selectionBackground());
    EXPECT_EQ(ViewLayer::of(day(page, 2))->backgroundColor(), Palette::controlBackground());
    EXPECT_EQ(page.recurringMask(), (std::vector<bool>{false, true, false, false, false, false, false}));

    page.recurringButton->click();
    EXPECT_TRUE(page.recurringBox->isHidden());
    EXPECT_EQ(page.recurringBoxHeightConstant(), 0);
    EXPECT_TRUE(page.startTimePicker->displayFormat().contains("yyyy"));
}

// A recurring schedule reaches the store and the helper, and the home page beneath lists it.
TEST_F(ScheduleEditorTest, SavedRecurringScheduleReachesTheHelperAndTheHomePage)
{
    auto& page = openEditor();
    page.recurringButton->click();
    QTest::mouseClick(day(page, 1), Qt::LeftButton);
    QTest::mouseClick(day(page, 3), Qt::LeftButton);
    // The 8 in both times does not choose the days of a weekly schedule; those come from the mask.
    page.startTimePicker->setDateTime(local(8, 9, 0));
    page.endTimePicker->setDateTime(local(8, 10, 30));
    page.modeButton->setCurrentText("Games");
    QTest::mouseClick(page.createButton, Qt::LeftButton);

    // The editor leaves the stack by itself once the save is through, so Home alone on it means
    // that the store can be read.
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"Home"}; }));
    const auto saved = scheduleOf("Games");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->recurring);
    EXPECT_EQ(saved->recurringMask, (std::vector<bool>{false, true, false, true, false, false, false}));
    // The request travels over a socket, so it may arrive after the page has closed.
    EXPECT_TRUE(test::waitFor([&] { return helper.helper->scheduleReloads() == 1; }));
    EXPECT_EQ(QSettings().value("homeFirstTime"), QVariant(QStringLiteral("true")));

    // Wednesday 9:00 today and Monday 13 May next, once the home page has read the schedules again (its
    // first reading, from before the save, may end later than the test gets here).
    const auto gamesDays = [&] {
        QStringList days;
        for (auto* box : window.top<HomeViewController>()->tableView->findChildren<QWidget*>("scheduleBox")) {
            if (box->findChild<QLabel*>("tag4")->text() == "Games")
                days.append(box->findChild<QLabel*>("tag3")->text());
        }
        return days;
    };
    // Within the seven days from 8 May, Monday and Wednesday fall on the 13th and the 8th;
    // Wednesday 15 May is the eighth day and is not listed.
    const QStringList expected{"Today", "May 13"};
    EXPECT_TRUE(test::waitFor([&] { return gamesDays() == expected; })) << gamesDays().join(',');
}

// Weekly once, then a one-off again: both pickers take any day, and the one-off is saved on the day
// chosen.
TEST_F(ScheduleEditorTest, AOneOffAfterWeeklyTakesAnotherDay)
{
    auto& page = openEditor();
    page.recurringButton->click();
    page.recurringButton->click();
    ASSERT_TRUE(page.startTimePicker->displayFormat().contains("yyyy"));
    page.startTimePicker->setDateTime(local(10, 9, 0)); // Friday
    page.endTimePicker->setDateTime(local(10, 10, 30));
    // A field limited to one day would push the value back without a word, so both are read again
    // before saving.
    EXPECT_EQ(page.startTimePicker->dateTime(), local(10, 9, 0));
    EXPECT_EQ(page.endTimePicker->dateTime(), local(10, 10, 30));
    ASSERT_TRUE(page.createButton->isEnabled());
    page.modeButton->setCurrentText("Games");
    QTest::mouseClick(page.createButton, Qt::LeftButton);

    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"Home"}; }));
    const auto saved = scheduleOf("Games");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->recurring);
    EXPECT_EQ(saved->startTime, platform::fromLocalDateTime({2024, 5, 10, 9, 0, 0}));
    EXPECT_EQ(saved->endTime, platform::fromLocalDateTime({2024, 5, 10, 10, 30, 0}));
}

// The fields show minutes but hold the seconds of the page's opening: a one-off set in them starts
// and ends on the minutes they show. A start in the current minute, whose first second has passed,
// still makes a schedule (it starts at once); an end there does not.
TEST_F(ScheduleEditorTest, AOneOffSetInTheFieldsStartsAndEndsOnTheirMinutes)
{
    // Set before the page opens, because the page takes its first times from the clock: 3:28:16 to
    // 4:28:16.
    clock.set(platform::fromLocalDateTime({2024, 5, 8, 3, 28, 16}) + milliseconds(420));
    auto& page = openEditor();
    // Steps one section as a user does with the arrow keys; setDateTime would replace the seconds
    // as well and hide what the test is after.
    const auto stepHours = [](QDateTimeEdit* field, int hours) {
        field->setCurrentSection(QDateTimeEdit::HourSection);
        field->stepBy(hours);
    };
    stepHours(page.endTimePicker, -1);
    EXPECT_FALSE(page.createButton->isEnabled()); // 3:28 - 3:28
    stepHours(page.endTimePicker, 3);
    EXPECT_TRUE(page.createButton->isEnabled());
    // The start is 16 seconds before the clock's time and still accepted, since a one-off needs
    // its end, not its start, in the future.
    EXPECT_EQ(page.form().start, platform::fromLocalDateTime({2024, 5, 8, 3, 28, 0}));

    // Moves the start to 4:28; the saved times below have 0 seconds although the page opened at
    // second 16.
    stepHours(page.startTimePicker, 1);
    page.modeButton->setCurrentText("Games");
    QTest::mouseClick(page.createButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"Home"}; }));
    const auto saved = scheduleOf("Games");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->startTime, platform::fromLocalDateTime({2024, 5, 8, 4, 28, 0}));
    EXPECT_EQ(saved->endTime, platform::fromLocalDateTime({2024, 5, 8, 6, 28, 0}));
}

// A one-off from the service may start and end within a minute: what the user leaves alone keeps its
// seconds, what the user sets is on the minute.
TEST_F(ScheduleEditorTest, EditingAOneOffWithSecondsKeepsTheTimesLeftAlone)
{
    auto stored = oneOff();
    ASSERT_TRUE(stored);
    stored->mode = "Games";
    // Both times carry 37 seconds, so that a start cut to its minute would show up in the last
    // checks.
    stored->startTime = platform::fromLocalDateTime({2024, 5, 9, 15, 0, 37});
    stored->endTime = platform::fromLocalDateTime({2024, 5, 9, 16, 0, 37});
    // The change must be in the store before the editor opens, because the page reads the schedule
    // by its uuid.
    SessionScheduleManager(userId, false).update(*stored);
    auto& page = openEditor(QString::fromStdString(stored->uuid));
    page.endTimePicker->setCurrentSection(QDateTimeEdit::HourSection);
    page.endTimePicker->stepBy(1);
    page.saveSchedule();
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"Home"}; }));
    const auto updated = store().findSchedule(stored->uuid);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->startTime, stored->startTime);
    // Stepped from 16:00:37 to the next hour, the end loses its seconds, while the untouched start
    // keeps its 37.
    EXPECT_EQ(updated->endTime, platform::fromLocalDateTime({2024, 5, 9, 17, 0, 0}));
}

TEST_F(ScheduleEditorTest, EditingKeepsTheUuidAndOverwritesTheRow)
{
    auto stored = oneOff();
    ASSERT_TRUE(stored);
    stored->mode = "Games"; // a blocklist the menu has
    SessionScheduleManager(userId, false).update(*stored);
    auto& page = openEditor(QString::fromStdString(stored->uuid));
    EXPECT_EQ(page.uuid, stored->uuid);
    EXPECT_EQ(page.createButton->text(), "Save");
    EXPECT_FALSE(page.closeButton->isHidden());
    EXPECT_FALSE(page.removeButton->isHidden());
    EXPECT_TRUE(page.nowButton->isHidden());
    EXPECT_TRUE(page.nowLabel->isHidden());
    EXPECT_EQ(page.modeButton->currentText(), "Games");
    EXPECT_EQ(page.endTimePicker->dateTime(), local(9, 15, 0));

    // The update time comes from the real clock, not the manual one, and holds whole seconds;
    // without the floor a save within the same second would seem earlier than this moment.
    const auto before = floor<seconds>(system_clock::now());
    page.endTimePicker->setDateTime(local(9, 16, 30));
    page.saveSchedule();
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"Home"}; }));
    const auto updated = store().findSchedule(stored->uuid);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->endTime, platform::fromLocalDateTime({2024, 5, 9, 16, 30, 0}));
    // Still two schedules: the row was overwritten under its uuid and no third was added.
    EXPECT_EQ(store().activeSchedules().size(), 2u);
    EXPECT_GE(updated->updateTime, before);
    EXPECT_EQ(updated->updateTime, floor<seconds>(updated->updateTime));
}

TEST_F(ScheduleEditorTest, RemovingMarksTheRowDeletedAndAsksTheHelperToReload)
{
    const auto stored = oneOff();
    auto& page = openEditor(QString::fromStdString(stored->uuid));
    QTest::mouseClick(page.removeButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"Home"}; }));
    // The removed row is still stored, listed among the deleted ones under its old uuid.
    const auto deleted = store().deletedSchedules();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted.front().uuid, stored->uuid);
    EXPECT_TRUE(test::waitFor([&] { return helper.helper->scheduleReloads() == 1; }));
}

TEST_F(ScheduleEditorTest, UnknownUuidLeavesCreateMode)
{
    auto& page = openEditor(QStringLiteral("no-such-schedule"));
    // Without a uuid the page has no row to overwrite or to remove, so the remove button stays
    // hidden too.
    EXPECT_FALSE(page.uuid);
    EXPECT_EQ(page.createButton->text(), "Create");
    EXPECT_TRUE(page.removeButton->isHidden());
}

// A store that cannot be written keeps the page, says so, and never pretends the schedule is saved.
TEST_F(ScheduleEditorTest, FailedWriteKeepsThePageAndSaysSo)
{
    const std::filesystem::path file = *User::userFolderFor(userId) + "/sessionSchedule.db";
    // A directory cannot be created where a file of that name exists, so the database goes first;
    // afterwards opening it as a file fails.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file); // a folder where the database should be
    auto& page = openEditor();
    QSignalSpy failed(&page, &ScheduleSessionViewController::writeFailed);
    QTest::mouseClick(page.createButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(window.messages, QStringList{"The schedule could not be saved."});
    EXPECT_EQ(window.stack(), QStringList({"Home", "ScheduleSession"}));
    // The button stays usable for another try, and the helper is not asked to reload, as the store
    // has nothing new for it.
    EXPECT_TRUE(page.createButton->isEnabled());
    EXPECT_EQ(helper.helper->scheduleReloads(), 0);
}

TEST_F(ScheduleEditorTest, StartTimeButtonOpensOnePickerAtMost)
{
    auto& page = openEditor();
    QTest::mouseClick(page.startTimeButton, Qt::LeftButton);
    QTest::mouseClick(page.startTimeButton, Qt::LeftButton);
    QTest::mouseClick(page.startTimeButton, Qt::LeftButton);
    // The search covers the page's hidden children too, so a picker made at each click would be
    // found three times.
    EXPECT_EQ(page.findChildren<QCalendarWidget*>("startDatePicker").size(), 1);
    EXPECT_TRUE(page.startDatePicker()->isVisible());
}

TEST_F(ScheduleEditorTest, NowButtonReplacesTheEditorWithTheImmediatePage)
{
    auto& page = openEditor();
    QTest::mouseClick(page.nowButton, Qt::LeftButton);
    // The editor is replaced, not covered: going back from the immediate page leads to Home.
    EXPECT_EQ(window.stack(), QStringList({"Home", "AddSession"}));
}

} // namespace
