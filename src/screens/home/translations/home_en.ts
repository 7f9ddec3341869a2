<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>calmora::AddSessionViewController</name>
    <message>
        <source>Start a focus session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose how long to focus and what to keep out of reach.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocklist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule for later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The session could not start: choose a blocklist first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The session could not start: the helper did not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The session could not start: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The session could not start: the signed-in account could not be read. Sign out and sign in again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::FocusCompleteViewController</name>
    <message>
        <source>Session complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>You were in the zone for %n mins</source>
        <translation>
            <numerusform>You were in the zone for %n min</numerusform>
            <numerusform>You were in the zone for %n mins</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::FocusTimeView</name>
    <message>
        <source>Focus time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No focus time in this week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focus time per day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 hrs</source>
        <comment>a day of the week chart read aloud: weekday, hours</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the days of the week chart read aloud</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::FocusTimeViewController</name>
    <message>
        <source>Focusing with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>remaining</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocked apps and websites stay out of reach until the time is up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::HomeViewController</name>
    <message>
        <source>Back to the running session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a focus session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start a focus session now, or schedule one for later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your focus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Daily performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upcoming sessions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The next seven days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheduled session %1, %2, %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sessions scheduled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press + to start a session now or to plan one ahead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MMM dd</source>
        <comment>a short date: month, day</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the tip</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::HoursAxisValueFormatter</name>
    <message>
        <source>%1 hrs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::ScheduleSessionViewController</name>
    <message>
        <source>Schedule a focus session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close without saving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show a calendar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocklist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat every week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove this schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rather focus right away?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schedule could not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schedule could not be removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit the scheduled session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start date</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::StreaksView</name>
    <message>
        <source>Current streak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No streak yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focus today to start a new one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Longest streak</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>min(s)</source>
        <comment>the unit below a number of minutes</comment>
        <translation>
            <numerusform>min</numerusform>
            <numerusform>mins</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>session(s)</source>
        <comment>the unit below a number of sessions</comment>
        <translation>
            <numerusform>session</numerusform>
            <numerusform>sessions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>day(s)</source>
        <comment>the unit below a number of days</comment>
        <translation>
            <numerusform>day</numerusform>
            <numerusform>days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>You&apos;ve focused %n day(s) in a row🔥</source>
        <translation>
            <numerusform>You&apos;ve focused %n day in a row🔥</numerusform>
            <numerusform>You&apos;ve focused %n days in a row🔥</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::Weekdays</name>
    <message>
        <source>AbbrSu</source>
        <translation>Su</translation>
    </message>
    <message>
        <source>AbbrM</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>AbbrTu</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>AbbrW</source>
        <translation>We</translation>
    </message>
    <message>
        <source>AbbrTh</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>AbbrF</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>AbbrSa</source>
        <translation>Sa</translation>
    </message>
</context>
</TS>
