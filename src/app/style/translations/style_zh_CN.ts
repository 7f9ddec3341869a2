<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CoreTexts</name>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Tommorrow</source>
        <translation>明天</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>小时</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>小时</translation>
    </message>
    <message>
        <source>minute</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>Unexpected error: %s</source>
        <translation>意外错误：%s</translation>
    </message>
    <message>
        <source>Invalid input</source>
        <translation>输入无效</translation>
    </message>
    <message>
        <source>Invalid response</source>
        <translation>无效的响应</translation>
    </message>
    <message>
        <source>Missing fields</source>
        <translation>缺少字段</translation>
    </message>
    <message>
        <source>Something wrong with network or server</source>
        <translation>网络或服务器出错</translation>
    </message>
    <message>
        <source>%1 - %2 %3</source>
        <translation>%3%1 - %2</translation>
    </message>
    <message>
        <source>%1 %3 - %2 %4</source>
        <translation>%3%1 - %4%2</translation>
    </message>
    <message>
        <source>am</source>
        <translation>上午</translation>
    </message>
    <message>
        <source>pm</source>
        <translation>下午</translation>
    </message>
</context>
</TS>
