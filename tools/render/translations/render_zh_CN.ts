<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>RenderControls</name>
    <message>
        <source>Work</source>
        <translation>工作</translation>
    </message>
    <message>
        <source>Social media</source>
        <translation>社交媒体</translation>
    </message>
    <message>
        <source>News</source>
        <translation>新闻</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message>
        <source>Start focus</source>
        <translation>开始专注</translation>
    </message>
    <message>
        <source>Tip: schedule a session to start it on its own.</source>
        <translation>提示：安排一个专注时段，它会自动开始。</translation>
    </message>
    <message>
        <source>Deep work</source>
        <translation>深度工作</translation>
    </message>
    <message>
        <source>9:00 AM - 11:30 AM</source>
        <translation>上午 9:00 - 上午 11:30</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>电子邮箱</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>周</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Focus time this week</source>
        <translation>本周专注时间</translation>
    </message>
    <message>
        <source>You focused longer than
80% of people</source>
        <translation>你的专注时间超过了
80% 的人</translation>
    </message>
    <message>
        <source>Games</source>
        <translation>游戏</translation>
    </message>
</context>
</TS>
