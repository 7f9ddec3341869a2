// Draws the home area's pages to PNG files, in English and in Chinese, inside the main window at its
// default size, for a signed-in person with a year of sessions: calmora-render-home [OUTPUT_FOLDER].
// Runs on the offscreen platform in a temporary home; no helper runs, so the helper's answers are absent.
#include "RenderHome.h"
#include "RenderServices.h"
#include "SampleAccount.h"
#include "app/controls/CircleView.h"
#include "app/controls/ScheduleItemBox.h"
#include "app/controls/StyleSegmentedControl.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "platform/Uuid.h"
#include "records/BtConfig.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/ScheduleSessionViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <functional>
#include <iostream>

using namespace calmora;
using namespace std::chrono;

namespace {

// Lets the page's background reads come back and its layout settle.
void settle(int milliseconds = 300)
{
    // A steady clock keeps the wait right even if the system time is changed. The given time is a
    // minimum, since the last round runs to its end.
    const auto until = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (steady_clock::now() < until) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// A condition that already holds returns at once without handling events. Otherwise events are
// handled in steps of 10 ms for up to 30 seconds.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = steady_clock::now() + seconds(30);
    while (!condition()) {
        if (steady_clock::now() > deadline)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Keeps the folder, the language suffix and one failure flag for a whole language. save() takes a
// widget as it stands, so the callers settle first.
class Renderer {
public:
    Renderer(QString folder, QString suffix) : m_folder(std::move(folder)), m_suffix(std::move(suffix)) {}

    bool save(QWidget& widget, const QString& name)
    {
        // For example, "home-last-week" in Chinese becomes home-last-week-zh.png.
        const QString path = m_folder + QLatin1Char('/') + name + QLatin1Char('-') + m_suffix + ".png";
        if (!widget.grab().save(path)) {
            std::cerr << "calmora-render-home: cannot write " << path.toStdString() << std::endl;
            m_ok = false;
            return false;
        }
        std::cout << path.toStdString() << std::endl;
        return true;
    }
    // Sets the flag that decides the exit code but does not stop the run; most callers return
    // right after it.
    void fail(const std::string& what)
    {
        std::cerr << "calmora-render-home: " << what << std::endl;
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    QString m_suffix;
    bool m_ok = true;
};

// The people the pictures show, each made once and shared by both languages: a year of sessions with
// two schedules, the same without schedules, one whose sessions stopped before this week began, and one
// who focused every day of last week, one day for more than eight hours.
struct People {
    // Shared pointers keep all four people alive while signIn() changes which of them is the
    // current user.
    std::shared_ptr<User> main;
    std::shared_ptr<User> withoutSchedules;
    std::shared_ptr<User> quietWeek;
    std::shared_ptr<User> fullWeek;
};

// Filling an account makes it the current user. The returned pointer keeps this person after the
// next call has put another in that place.
std::shared_ptr<User> makePerson(sample::SampleAccountOptions options)
{
    sample::fillSampleAccount(options);
    return User::current();
}

// A morning session on each day of the calendar week before this one, from 1.5 to 9.25 hours.
void addFullLastWeek(const std::string& userId)
{
    // The first value belongs to the first day of the week, as firstDateOfWeek() gives it. The
    // fourth, 9.25, is the one above eight hours, and together they make 31.5 hours.
    const double hoursByDay[] = {2.5, 4.0, 6.25, 9.25, 5.0, 3.0, 1.5};
    const auto now = system_clock::now();
    // If this week began on the 10th, the result is the 3rd, and the loop covers the 3rd to the
    // 9th.
    const auto lastWeek = platform::firstDateOfWeek(platform::localDate(now)) - days{7};
    SessionHistory history(userId, false);
    for (int day = 0; day < 7; ++day) {
        // The start of each day is worked out from its date instead of adding 24 hours to the day
        // before, so a change to or from summer time does not shift the following days.
        const auto start = platform::startOfLocalDate(lastWeek + days{day}) + hours(7);
        // The hours are fractions, so they become seconds first: 9.25 hours are 33,300 seconds,
        // and a session begun at 7:00 ends at 16:15.
        const auto length = duration_cast<seconds>(duration<double>(hoursByDay[day] * 3600));
        SessionHistoryItem item;
        item.mode = "Deep Work";
        item.startTime = start;
        item.endTime = start + length;
        // A new identifier for each session keeps the seven entries apart.
        item.sessionId = platform::newUuidText();
        // Planned and actual times are equal, so the session counts as done in full and on time.
        item.actualStartTime = start;
        item.actualEndTime = start + length;
        item.synced = true;
        history.insert(item);
    }
}

// Makes the four people from one options object. A setting stays as it is until it is changed
// again, so the order of these lines matters.
People makePeople()
{
    // copy_file() does not create folders, so the base folder has to exist before the catalogues
    // are copied.
    std::filesystem::create_directories(BtConfig::appSupportDirectory());
    for (const char* resource : {"blocklists.json", "websites.json"})
        std::filesystem::copy_file(std::filesystem::path(CALMORA_RESOURCES_DIR) / resource,
                                   BtConfig::appSupportDirectory() + "/" + resource,
                                   std::filesystem::copy_options::overwrite_existing);
    People people;
    sample::SampleAccountOptions options;
    // Each person has an identifier of their own, which keeps their sessions and schedules apart.
    options.userId = "auth0|render-main";
    people.main = makePerson(options);
    options.userId = "auth0|render-no-schedules";
    options.withSchedules = false;
    people.withoutSchedules = makePerson(options);
    options.userId = "auth0|render-quiet-week";
    // Turned on again, since the person before was made without schedules.
    options.withSchedules = true;
    // The current week reaches back six days at most, so a history that ends eight days ago leaves
    // it empty.
    options.now = system_clock::now() - hours(24 * 8);
    people.quietWeek = makePerson(options);
    options.userId = "auth0|render-full-week";
    options.now = system_clock::now();
    // No generated history for this person: the sessions come from addFullLastWeek(), so its hours
    // are not mixed with sample ones.
    options.daysOfHistory = 0;
    people.fullWeek = makePerson(options);
    // The identifier must be the one the person was just made with, or the sessions would go to
    // another history.
    addFullLastWeek(options.userId);
    return people;
}

// Called before a window is built, so that its pages read the data of the right person from the
// start.
void signIn(const std::shared_ptr<User>& person)
{
    User::setCurrent(person);
}

// The main window showing one page of the area; `prepare` runs once the page is on top.
struct MainWindow {
    // The window is a member of its own and exists before the body runs; the view controller is
    // then made and handed to it. Each picture function builds a fresh one, so no page is left
    // over from the function before.
    MainWindow() : window({})
    {
        vc = new ViewController(render::quietServices());
        window.setCentralWidget(vc);
        window.resize(1200, 800);
        window.show();
        settle(100);
    }
    BtWindowController window;
    ViewController* vc;
};

// Opens a fresh home page on an empty stack and waits for its two parts. Returns null when another
// page is on top.
HomeViewController* showHome(MainWindow& main)
{
    main.vc->popAll();
    main.vc->pushController(QStringLiteral("Home"));
    auto* home = qobject_cast<HomeViewController*>(main.vc->topPage());
    if (!home)
        return nullptr;
    // The spies are connected before the event loop runs again, so they catch signals that the
    // page sends once its reads come back.
    QSignalSpy statistics(home, &HomeViewController::statisticsShown);
    QSignalSpy schedules(home, &HomeViewController::schedulesShown);
    // The two parts may arrive in either order, so both counts have to be above zero.
    waitFor([&] { return statistics.count() && schedules.count(); });
    settle();
    return home;
}

void renderHome(Renderer& out, const std::shared_ptr<User>& person, const QString& name)
{
    signIn(person);
    MainWindow main;
    if (!showHome(main)) {
        out.fail("no home page");
        return;
    }
    out.save(main.window, name);
}

// Starts from a home page that has finished loading and then switches its chart to last week.
void renderLastWeek(Renderer& out, const std::shared_ptr<User>& person, const QString& name)
{
    signIn(person);
    MainWindow main;
    auto* home = showHome(main);
    if (!home)
        return out.fail("no home page");
    // Made only after showHome(), so the week shown at first is not counted and the first signal
    // belongs to the change below.
    QSignalSpy shown(home->focusTimeView, &FocusTimeView::weekShown);
    home->focusTimeView->weekSelectView->setSelectedSegment(FocusTimeView::kLastWeekSegment);
    // Called directly after the segment is selected in code, as a click by a person would lead to
    // it.
    home->focusTimeView->weekChanged();
    waitFor([&] { return shown.count() == 1; });
    settle();
    out.save(main.window, name);
}

void renderAddSession(Renderer& out, const People& people)
{
    signIn(people.main);
    MainWindow main;
    // The home page lies below, so the new page is opened from where a person would open it.
    showHome(main);
    main.vc->pushController(QStringLiteral("AddSession"));
    // There is no signal to wait for here, so the page gets a longer fixed time.
    settle(600);
    out.save(main.window, QStringLiteral("add-session"));
}

// The running page at a tenth, half and nine tenths of a 25-minute session.
void renderRunning(Renderer& out, const People& people)
{
    // One window serves all three pictures; the session page is replaced between them.
    signIn(people.main);
    MainWindow main;
    for (const int percentDone : {10, 50, 90}) {
        // A new session object for each picture, so a page still holding the earlier one is not
        // changed behind its back.
        auto session = std::make_shared<BlockSession>();
        session->mode = "Deep Work";
        const auto length = minutes(25);
        session->actualStartTime = system_clock::now() - length * percentDone / 100;
        session->startTime = session->actualStartTime;
        // The actual start is optional and is read with a star; it was set just above. The end
        // lies 25 minutes after it.
        session->endTime = *session->actualStartTime + length;
        // Empties the stack, so the page of the earlier session does not stay below the new one.
        main.vc->popAll();
        main.vc->pushController(QStringLiteral("FocusTime"), NavigationData(session));
        settle(1300); // the ring's one-second move to its fraction
        out.save(main.window, QStringLiteral("running-%1").arg(percentDone));
    }
    main.vc->popAll();
}

void renderComplete(Renderer& out, const People& people)
{
    signIn(people.main);
    MainWindow main;
    main.vc->popAll();
    // The page receives the focused time in seconds: 25 * 60 + 12 is 1512, or 25 minutes and 12
    // seconds. The type is written out so that the value is passed as qint64 and not as int.
    main.vc->pushController(QStringLiteral("FocusComplete"), NavigationData(qint64{25 * 60 + 12}));
    settle();
    out.save(main.window, QStringLiteral("complete"));
}

// One long walk through a single window: create a schedule, leave without saving, open a stored
// one from its box and close it again. A missing page ends the walk, because the next steps need
// it.
void renderEditor(Renderer& out, const People& people)
{
    signIn(people.main);
    MainWindow main;
    // The home page must be below the editor: popping the editor later brings it back, and the
    // boxes are looked for there.
    showHome(main);

    main.vc->pushController(QStringLiteral("ScheduleSession"));
    auto* editor = qobject_cast<ScheduleSessionViewController*>(main.vc->topPage());
    if (!editor)
        return out.fail("no schedule editor");
    QSignalSpy ready(editor, &ScheduleSessionViewController::formReady);
    // The form is filled after the page has opened, so the pictures wait for its signal.
    waitFor([&] { return ready.count() == 1; });
    settle();
    out.save(main.window, QStringLiteral("editor-create"));

    // The two calendars: the start picker's pop-up, and the one the calendar button shows on the page.
    QWidget* popup = editor->startTimePicker->calendarWidget();
    // The calendar has not been opened, so it has no useful size yet; its size hint gives the one
    // it would open with.
    popup->resize(popup->sizeHint());
    out.save(*popup, QStringLiteral("editor-picker-calendar"));
    editor->startTimeButton->click();
    settle();
    out.save(main.window, QStringLiteral("editor-start-date"));
    // The second click puts the calendar away again, so it does not cover the recurring form in
    // the next picture.
    editor->startTimeButton->click();

    // Switches to the recurring form before its day buttons are clicked.
    editor->recurringButton->click();
    // Fixed times, 9:00 to 10:30, make this part of the picture independent of the hour at which
    // the tool runs.
    editor->startTimePicker->setTime(QTime(9, 0));
    editor->endTimePicker->setTime(QTime(10, 30));
    // The buttons are found by object name; a name that is not there is passed over.
    for (const char* day : {"Day1", "Day3", "Day5"})
        if (auto* button = editor->recurringStackView->findChild<QPushButton*>(QLatin1String(day)))
            button->click();
    settle(500);
    out.save(main.window, QStringLiteral("editor-create-recurring"));
    main.vc->pop();
    settle();

    // Edit mode for the stored recurring schedule, opened from its box on the home page as a person does.
    auto* home = qobject_cast<HomeViewController*>(main.vc->topPage());
    if (!home)
        return out.fail("no home page below the editor");
    std::string uuid;
    // Goes through the active schedules and keeps the identifier of the last recurring one. It
    // stays empty if there is none.
    for (const auto& schedule : SessionScheduleManager(User::current()->userId(), true).activeSchedules())
        if (schedule.recurring)
            uuid = schedule.uuid;
    ScheduleItemBox* box = nullptr;
    // Takes the first box whose schedule has that identifier. Boxes without a schedule are skipped
    // before the pointer is read.
    for (auto* each : home->findChildren<ScheduleItemBox*>())
        if (!box && each->schedule && each->schedule->uuid == uuid)
            box = each;
    if (!box)
        return out.fail("no box of a recurring schedule");
    home->boxClicked(box);
    // The pointer to the first editor is replaced here; that page was popped above.
    editor = qobject_cast<ScheduleSessionViewController*>(main.vc->topPage());
    if (!editor)
        return out.fail("no schedule editor from the box");
    // A signal belongs to one page object, so the second editor needs a spy of its own.
    QSignalSpy editReady(editor, &ScheduleSessionViewController::formReady);
    waitFor([&] { return editReady.count() == 1; });
    settle();
    out.save(main.window, QStringLiteral("editor-edit"));

    // Closed without saving: the home page again, its row marked.
    editor->closeButton->click();
    settle();
    out.save(main.window, QStringLiteral("home-after-editor"));
}

// Draws all pages in one language. The people are made beforehand and shared, so both languages
// show the same sessions.
bool renderLanguage(InterfaceLanguage language, const QString& folder, const People& people)
{
    const QString suffix =
        language == InterfaceLanguage::english ? QStringLiteral("en") : QStringLiteral("zh");
    installTranslations(interfaceLocale(language));
    // The settings are cleared before the language and the flags are stored, as clearing would
    // take them away again.
    QSettings().clear();
    UserDefaults::setPreferredLanguages(languageOption(language).preferredLanguages);
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);

    // One renderer for the whole language, so a failure in any function below reaches the result.
    Renderer out(folder, suffix);
    renderHome(out, people.main, QStringLiteral("home"));
    renderHome(out, people.withoutSchedules, QStringLiteral("home-no-schedules"));
    renderHome(out, people.quietWeek, QStringLiteral("home-empty-week"));
    renderLastWeek(out, people.main, QStringLiteral("home-last-week"));
    renderLastWeek(out, people.fullWeek, QStringLiteral("home-full-week"));
    renderAddSession(out, people);
    renderRunning(out, people);
    renderComplete(out, people);
    renderEditor(out, people);
    return out.ok();
}

} // namespace

// Returns 0 when both languages were drawn without failure and 1 otherwise. Arguments after the
// first are ignored.
int main(int argc, char** argv)
{
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CALMORA_RENDER_DEFAULT_DIR);
    std::filesystem::create_directories(folder.toStdString());

    // Must stand before the application, which picks its platform from the environment. As an
    // earlier local it also outlives the application and the people.
    const render::RenderHome home;

    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    applyAppStyle();
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));

    // Made once, after the temporary home is in place, since the accounts and catalogues are
    // written into it.
    const People people = makePeople();
    bool ok = renderLanguage(InterfaceLanguage::english, folder, people);
    // The call comes before "&& ok", so a failure in English does not skip the Chinese pictures.
    ok = renderLanguage(InterfaceLanguage::simplifiedChinese, folder, people) && ok;
    // Signs the last person out while the application and the temporary home still exist.
    User::setCurrent(nullptr);
    return ok ? 0 : 1;
}
