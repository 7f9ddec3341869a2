<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::DailyPerformanceViewController</name>
    <message>
        <source>Daily performance</source>
        <translation>每日表现</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Daily Performance</source>
        <translation>每日表现</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message>
        <source>Share your streak</source>
        <translation>分享你的连续专注</translation>
    </message>
    <message>
        <source>You haven&apos;t focused yet, start today!</source>
        <translation>你还没有专注过，今天就开始吧！</translation>
    </message>
    <message>
        <source>You&apos;ve focused </source>
        <translation>你已在 Calmora 中专注了 </translation>
    </message>
    <message>
        <source> with Calmora. Great Job!</source>
        <translation>。干得漂亮！</translation>
    </message>
    <message>
        <source>%1 hr</source>
        <translation>%1 小时</translation>
    </message>
    <message>
        <source>%1 hrs</source>
        <translation>%1 小时</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a day&apos;s row read aloud: date, focus time</comment>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>no focus time</source>
        <translation>没有专注</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>a day&apos;s row read aloud, then its run of days</comment>
        <translation>%1，%2</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) in row</source>
        <comment>performance page</comment>
        <translation>
            <numerusform>连续 %n 天</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::ShareViewController</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation>头像</translation>
    </message>
    <message>
        <source>focus hours</source>
        <translation>专注小时</translation>
    </message>
    <message>
        <source>distractions blocked</source>
        <translation>已拦截干扰</translation>
    </message>
    <message>
        <source>Calmora</source>
        <translation>Calmora</translation>
    </message>
    <message>
        <source>Share on %1</source>
        <translation>分享到 %1</translation>
    </message>
    <message>
        <source>Share your streak</source>
        <translation>分享你的连续专注</translation>
    </message>
    <message>
        <source>Show your friends how far you have come.</source>
        <translation>让朋友们看看你已经走了多远。</translation>
    </message>
    <message>
        <source>Facebook</source>
        <translation>Facebook</translation>
    </message>
    <message>
        <source>Twitter</source>
        <translation>Twitter</translation>
    </message>
    <message>
        <source>Instagram</source>
        <translation>Instagram</translation>
    </message>
    <message>
        <source>Reddit</source>
        <translation>Reddit</translation>
    </message>
    <message>
        <source>Messenger</source>
        <translation>Messenger</translation>
    </message>
    <message>
        <source>Pinterest</source>
        <translation>Pinterest</translation>
    </message>
    <message>
        <source>More…</source>
        <translation>更多…</translation>
    </message>
    <message>
        <source>More ways to share</source>
        <translation>更多分享方式</translation>
    </message>
    <message>
        <source>Save image</source>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>Save the card as an image</source>
        <translation>将卡片保存为图片</translation>
    </message>
    <message>
        <source>DAY STREAK!</source>
        <translation>天连续专注！</translation>
    </message>
    <message>
        <source>You rank higher than </source>
        <translation>你的连续专注超过了 </translation>
    </message>
    <message>
        <source> of Calmora users in Streaks</source>
        <comment>Rank third part</comment>
        <translation> 的 Calmora 用户</translation>
    </message>
    <message>
        <source>The share page could not be opened.</source>
        <translation>无法打开分享页面。</translation>
    </message>
    <message>
        <source>Share the card</source>
        <translation>分享卡片</translation>
    </message>
    <message>
        <source>Copy image</source>
        <translation>复制图片</translation>
    </message>
    <message>
        <source>Open image</source>
        <translation>打开图片</translation>
    </message>
    <message>
        <source>Save the card</source>
        <translation>保存卡片</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG 图片 (*.png)</translation>
    </message>
    <message>
        <source>The image could not be saved to %1.</source>
        <translation>图片无法保存到 %1。</translation>
    </message>
</context>
</TS>
