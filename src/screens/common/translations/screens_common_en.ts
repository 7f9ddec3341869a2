<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>calmora::BlocklistTitles</name>
    <message>
        <source>Exception List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Social Media</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video &amp; Streaming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Games</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>News &amp; Sports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shopping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Study Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deep Work</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Late Night</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
