<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::BlocklistTitles</name>
    <message>
        <source>Exception List</source>
        <translation>例外列表</translation>
    </message>
    <message>
        <source>Social Media</source>
        <translation>社交媒体</translation>
    </message>
    <message>
        <source>Video &amp; Streaming</source>
        <translation>视频与直播</translation>
    </message>
    <message>
        <source>Games</source>
        <translation>游戏</translation>
    </message>
    <message>
        <source>News &amp; Sports</source>
        <translation>新闻与体育</translation>
    </message>
    <message>
        <source>Shopping</source>
        <translation>购物</translation>
    </message>
    <message>
        <source>Study Time</source>
        <translation>学习时间</translation>
    </message>
    <message>
        <source>Deep Work</source>
        <translation>深度工作</translation>
    </message>
    <message>
        <source>Late Night</source>
        <translation>深夜</translation>
    </message>
</context>
</TS>
