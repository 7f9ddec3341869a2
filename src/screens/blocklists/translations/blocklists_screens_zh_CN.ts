<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::BlocklistsViewController</name>
    <message>
        <source>frequently used</source>
        <translation>常用</translation>
    </message>
    <message>
        <source>Blocklists</source>
        <translation>屏蔽列表</translation>
    </message>
    <message>
        <source>Choose the apps and websites that stay out of reach while you focus.</source>
        <translation>选择专注时不能打开的应用和网站。</translation>
    </message>
    <message>
        <source>New blocklist</source>
        <translation>新建屏蔽列表</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>例外</translation>
    </message>
    <message>
        <source>Apps and websites you can always use, even while you focus.</source>
        <translation>即使在专注时也始终可以使用的应用和网站。</translation>
    </message>
    <message numerus="yes">
        <source>%n app(s)</source>
        <translation>
            <numerusform>%n 个应用</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n site(s)</source>
        <translation>
            <numerusform>%n 个网站</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::EditListViewController</name>
    <message>
        <source>blocked</source>
        <translation>已屏蔽</translation>
    </message>
    <message>
        <source>not blocked</source>
        <translation>未屏蔽</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>商务</translation>
    </message>
    <message>
        <source>Developer Tools</source>
        <translation>开发工具</translation>
    </message>
    <message>
        <source>Education</source>
        <translation>教育</translation>
    </message>
    <message>
        <source>Entertainment</source>
        <translation>娱乐</translation>
    </message>
    <message>
        <source>Finance</source>
        <translation>财务</translation>
    </message>
    <message>
        <source>Games</source>
        <translation>游戏</translation>
    </message>
    <message>
        <source>Graphics Design</source>
        <translation>图形和设计</translation>
    </message>
    <message>
        <source>Health &amp; Fitness</source>
        <translation>健康健美</translation>
    </message>
    <message>
        <source>Lifestyle</source>
        <translation>生活</translation>
    </message>
    <message>
        <source>Medical</source>
        <translation>医疗</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>音乐</translation>
    </message>
    <message>
        <source>News</source>
        <translation>新闻</translation>
    </message>
    <message>
        <source>Photography</source>
        <translation>摄影与录像</translation>
    </message>
    <message>
        <source>Productivity</source>
        <translation>效率</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参考资料</translation>
    </message>
    <message>
        <source>Social Networking</source>
        <translation>社交</translation>
    </message>
    <message>
        <source>Sports</source>
        <translation>体育</translation>
    </message>
    <message>
        <source>Travel</source>
        <translation>旅游</translation>
    </message>
    <message>
        <source>Utilities</source>
        <translation>工具</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>Weather</source>
        <translation>天气</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Blocklists</source>
        <translation>屏蔽列表</translation>
    </message>
    <message>
        <source>Back to the blocklists</source>
        <translation>返回屏蔽列表</translation>
    </message>
    <message>
        <source>Blocklist contents</source>
        <translation>屏蔽列表内容</translation>
    </message>
    <message>
        <source>Blocklist name</source>
        <translation>屏蔽列表名称</translation>
    </message>
    <message>
        <source>Name your blocklist</source>
        <translation>为屏蔽列表命名</translation>
    </message>
    <message>
        <source>Clear the name</source>
        <translation>清除名称</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>This name belongs to the exception list.</source>
        <translation>这个名称属于例外列表。</translation>
    </message>
    <message>
        <source>Another blocklist already has this name.</source>
        <translation>已有其他屏蔽列表使用这个名称。</translation>
    </message>
    <message>
        <source>Apps</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Websites</source>
        <translation>网站</translation>
    </message>
    <message>
        <source>View full list</source>
        <translation>查看完整列表</translation>
    </message>
    <message>
        <source>Block every app in %1</source>
        <translation>屏蔽“%1”中的所有应用</translation>
    </message>
    <message numerus="yes">
        <source>%n app(s)</source>
        <translation>
            <numerusform>%n 个应用</numerusform>
        </translation>
    </message>
    <message>
        <source>Add a website of your own</source>
        <translation>添加自定义网站</translation>
    </message>
    <message>
        <source>Domain</source>
        <translation>域名</translation>
    </message>
    <message>
        <source>Enter a domain</source>
        <translation>输入域名</translation>
    </message>
    <message>
        <source>Clear the domain</source>
        <translation>清除域名</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Add the domain</source>
        <translation>添加域名</translation>
    </message>
    <message>
        <source>Website categories and popular websites</source>
        <translation>网站类别和热门网站</translation>
    </message>
    <message>
        <source>Tick what this blocklist keeps out of reach.</source>
        <translation>勾选这个屏蔽列表要屏蔽的内容。</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>移除 %1</translation>
    </message>
    <message>
        <source>Click to remove %1</source>
        <translation>点击移除 %1</translation>
    </message>
    <message>
        <source>Your blocklist could not be saved. Please try again.</source>
        <translation>无法保存屏蔽列表，请重试。</translation>
    </message>
    <message>
        <source>Enter a domain, such as example.com.</source>
        <translation>请输入域名，例如 example.com。</translation>
    </message>
    <message>
        <source>Enter only the domain, without http:// or a path.</source>
        <translation>只需输入域名，不要带 http:// 或路径。</translation>
    </message>
    <message>
        <source>A domain holds only letters, digits, hyphens and dots.</source>
        <translation>域名只能包含字母、数字、连字符和点。</translation>
    </message>
    <message>
        <source>A domain cannot start with a dot or have two dots in a row.</source>
        <translation>域名不能以点开头，也不能有连续的两个点。</translation>
    </message>
    <message>
        <source>A domain needs a dot, such as example.com.</source>
        <translation>域名需要包含点，例如 example.com。</translation>
    </message>
    <message>
        <source>A domain can be at most 253 characters long.</source>
        <translation>域名最长为 253 个字符。</translation>
    </message>
    <message>
        <source>Tick what stays open during every focus session.</source>
        <translation>勾选每次专注时都可以使用的内容。</translation>
    </message>
</context>
<context>
    <name>calmora::FullBlocklistModel</name>
    <message>
        <source>Blocked Apps</source>
        <translation>已屏蔽的应用</translation>
    </message>
    <message>
        <source>Blocked Sites</source>
        <translation>已屏蔽的网站</translation>
    </message>
</context>
<context>
    <name>calmora::FullBlocklistViewController</name>
    <message>
        <source>Full blocklist</source>
        <translation>完整屏蔽列表</translation>
    </message>
    <message>
        <source>Everything this blocklist blocks</source>
        <translation>这个屏蔽列表屏蔽的全部内容</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
</TS>
