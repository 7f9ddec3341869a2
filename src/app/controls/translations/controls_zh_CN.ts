<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::SecureTextView</name>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>calmora::SecureToggleButton</name>
    <message>
        <source>Show password</source>
        <translation>显示密码</translation>
    </message>
</context>
<context>
    <name>calmora::SelectLanguageViewController</name>
    <message>
        <source>EN</source>
        <translation>EN</translation>
    </message>
    <message>
        <source>ZH</source>
        <translation>ZH</translation>
    </message>
</context>
</TS>
