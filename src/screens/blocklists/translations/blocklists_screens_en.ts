<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>calmora::BlocklistsViewController</name>
    <message>
        <source>frequently used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocklists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the apps and websites that stay out of reach while you focus.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New blocklist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apps and websites you can always use, even while you focus.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n app(s)</source>
        <translation>
            <numerusform>%n app</numerusform>
            <numerusform>%n apps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n site(s)</source>
        <translation>
            <numerusform>%n site</numerusform>
            <numerusform>%n sites</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::EditListViewController</name>
    <message>
        <source>blocked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not blocked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Business</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Developer Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Education</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entertainment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Games</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphics Design</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Health &amp; Fitness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lifestyle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Music</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>News</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photography</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Productivity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Social Networking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Travel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Utilities</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weather</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocklists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to the blocklists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocklist contents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocklist name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name your blocklist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear the name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This name belongs to the exception list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another blocklist already has this name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Websites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View full list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Block every app in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n app(s)</source>
        <translation>
            <numerusform>%n app</numerusform>
            <numerusform>%n apps</numerusform>
        </translation>
    </message>
    <message>
        <source>Add a website of your own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear the domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add the domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Website categories and popular websites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tick what this blocklist keeps out of reach.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to remove %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your blocklist could not be saved. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a domain, such as example.com.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter only the domain, without http:// or a path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain holds only letters, digits, hyphens and dots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain cannot start with a dot or have two dots in a row.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain needs a dot, such as example.com.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain can be at most 253 characters long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tick what stays open during every focus session.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::FullBlocklistModel</name>
    <message>
        <source>Blocked Apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocked Sites</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::FullBlocklistViewController</name>
    <message>
        <source>Full blocklist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Everything this blocklist blocks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
