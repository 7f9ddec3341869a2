<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::AppDelegate</name>
    <message>
        <source>Debug</source>
        <translation>调试</translation>
    </message>
    <message>
        <source>Show Login Page</source>
        <translation>显示登录页</translation>
    </message>
    <message>
        <source>Show User</source>
        <translation>显示用户</translation>
    </message>
    <message>
        <source>Enable Proxy</source>
        <translation>启用代理</translation>
    </message>
    <message>
        <source>Install Helper</source>
        <translation>安装助手</translation>
    </message>
    <message>
        <source>Uninstall Helper</source>
        <translation>卸载助手</translation>
    </message>
    <message>
        <source>Stop Current Session</source>
        <translation>停止当前专注</translation>
    </message>
    <message>
        <source>Show Notification</source>
        <translation>显示通知</translation>
    </message>
    <message>
        <source>Clear Launched Flag</source>
        <translation>清除首次启动标记</translation>
    </message>
    <message>
        <source>Clear Home First Time Flag</source>
        <translation>清除首页首次标记</translation>
    </message>
    <message>
        <source>Remove User Folder</source>
        <translation>删除用户文件夹</translation>
    </message>
    <message>
        <source>Reset Blocklists</source>
        <translation>重置屏蔽列表</translation>
    </message>
</context>
<context>
    <name>calmora::AvatarPopover</name>
    <message>
        <source>Change Avatar</source>
        <translation>更换头像</translation>
    </message>
</context>
<context>
    <name>calmora::Sidebar</name>
    <message>
        <source>Home</source>
        <translation>首页</translation>
    </message>
    <message>
        <source>Blocklist</source>
        <translation>屏蔽列表</translation>
    </message>
</context>
<context>
    <name>calmora::TopBar</name>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>Account menu</source>
        <translation>账户菜单</translation>
    </message>
</context>
<context>
    <name>calmora::TransientMessageBox</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>calmora::ViewController</name>
    <message>
        <source>Your blocklist has been saved.</source>
        <translation>屏蔽列表已保存。</translation>
    </message>
    <message>
        <source>Change Avatar</source>
        <translation>更换头像</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Account menu</source>
        <translation>账户菜单</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
</context>
</TS>
