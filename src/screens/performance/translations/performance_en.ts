<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>calmora::DailyPerformanceViewController</name>
    <message>
        <source>Daily performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Daily Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share your streak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You haven&apos;t focused yet, start today!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;ve focused </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> with Calmora. Great Job!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hrs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a day&apos;s row read aloud: date, focus time</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no focus time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>a day&apos;s row read aloud, then its run of days</comment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) in row</source>
        <comment>performance page</comment>
        <translation>
            <numerusform>%n day in row</numerusform>
            <numerusform>%n days in row</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::ShareViewController</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>focus hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>distractions blocked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share your streak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show your friends how far you have come.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Facebook</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Twitter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Instagram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reddit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Messenger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pinterest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More ways to share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the card as an image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DAY STREAK!</source>
        <translation>-DAY STREAK!</translation>
    </message>
    <message>
        <source>You rank higher than </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> of Calmora users in Streaks</source>
        <comment>Rank third part</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The share page could not be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share the card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image could not be saved to %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
