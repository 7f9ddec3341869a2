<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::AddSessionViewController</name>
    <message>
        <source>Start a focus session</source>
        <translation>开始专注</translation>
    </message>
    <message>
        <source>Choose how long to focus and what to keep out of reach.</source>
        <translation>选择专注时长，以及要屏蔽的应用和网站。</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>时长</translation>
    </message>
    <message>
        <source>Blocklist</source>
        <translation>屏蔽列表</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>立即开始</translation>
    </message>
    <message>
        <source>Schedule for later</source>
        <translation>稍后安排</translation>
    </message>
    <message>
        <source>The session could not start: choose a blocklist first.</source>
        <translation>无法开始专注：请先选择一个屏蔽列表。</translation>
    </message>
    <message>
        <source>The session could not start: the helper did not answer.</source>
        <translation>无法开始专注：后台助手没有响应。</translation>
    </message>
    <message>
        <source>The session could not start: %1</source>
        <translation>无法开始专注：%1</translation>
    </message>
    <message>
        <source>The session could not start: the signed-in account could not be read. Sign out and sign in again.</source>
        <translation>无法开始专注：无法读取当前登录的账户。请退出登录后重新登录。</translation>
    </message>
</context>
<context>
    <name>calmora::FocusCompleteViewController</name>
    <message>
        <source>Session complete</source>
        <translation>专注完成</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message numerus="yes">
        <source>You were in the zone for %n mins</source>
        <translation>
            <numerusform>你专注了 %n 分钟</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::FocusTimeView</name>
    <message>
        <source>Focus time</source>
        <translation>专注时长</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>上周</translation>
    </message>
    <message>
        <source>This week</source>
        <translation>本周</translation>
    </message>
    <message>
        <source>No focus time in this week</source>
        <translation>这一周还没有专注记录</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>周</translation>
    </message>
    <message>
        <source>Focus time per day</source>
        <translation>每天的专注时长</translation>
    </message>
    <message>
        <source>%1: %2 hrs</source>
        <comment>a day of the week chart read aloud: weekday, hours</comment>
        <translation>%1：%2 小时</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the days of the week chart read aloud</comment>
        <translation>，</translation>
    </message>
</context>
<context>
    <name>calmora::FocusTimeViewController</name>
    <message>
        <source>Focusing with</source>
        <translation>正在使用</translation>
    </message>
    <message>
        <source>remaining</source>
        <translation>剩余</translation>
    </message>
    <message>
        <source>Blocked apps and websites stay out of reach until the time is up.</source>
        <translation>时间结束前，被屏蔽的应用和网站都无法打开。</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
</context>
<context>
    <name>calmora::HomeViewController</name>
    <message>
        <source>Back to the running session</source>
        <translation>回到正在进行的专注</translation>
    </message>
    <message>
        <source>Add a focus session</source>
        <translation>添加专注</translation>
    </message>
    <message>
        <source>Start a focus session now, or schedule one for later.</source>
        <translation>现在开始专注，或安排以后的专注。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Your focus</source>
        <translation>你的专注</translation>
    </message>
    <message>
        <source>Daily performance</source>
        <translation>每日表现</translation>
    </message>
    <message>
        <source>Upcoming sessions</source>
        <translation>即将开始的专注</translation>
    </message>
    <message>
        <source>The next seven days</source>
        <translation>未来七天</translation>
    </message>
    <message>
        <source>Scheduled session %1, %2, %3</source>
        <translation>已安排的专注：%1，%2，%3</translation>
    </message>
    <message>
        <source>No sessions scheduled</source>
        <translation>暂无安排</translation>
    </message>
    <message>
        <source>Press + to start a session now or to plan one ahead.</source>
        <translation>点击 + 立即开始专注，或提前安排。</translation>
    </message>
    <message>
        <source>MMM dd</source>
        <comment>a short date: month, day</comment>
        <translation>M月d日</translation>
    </message>
    <message>
        <source>Close the tip</source>
        <translation>关闭提示</translation>
    </message>
</context>
<context>
    <name>calmora::HoursAxisValueFormatter</name>
    <message>
        <source>%1 hrs</source>
        <translation>%1 小时</translation>
    </message>
</context>
<context>
    <name>calmora::ScheduleSessionViewController</name>
    <message>
        <source>Schedule a focus session</source>
        <translation>安排专注</translation>
    </message>
    <message>
        <source>Close without saving</source>
        <translation>不保存并关闭</translation>
    </message>
    <message>
        <source>Show a calendar</source>
        <translation>显示日历</translation>
    </message>
    <message>
        <source>Starts</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Ends</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Blocklist</source>
        <translation>屏蔽列表</translation>
    </message>
    <message>
        <source>Repeat every week</source>
        <translation>每周重复</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>创建</translation>
    </message>
    <message>
        <source>Remove this schedule</source>
        <translation>删除此安排</translation>
    </message>
    <message>
        <source>Rather focus right away?</source>
        <translation>想现在就开始专注？</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>立即开始</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>The schedule could not be saved.</source>
        <translation>无法保存此安排。</translation>
    </message>
    <message>
        <source>The schedule could not be removed.</source>
        <translation>无法删除此安排。</translation>
    </message>
    <message>
        <source>Edit the scheduled session</source>
        <translation>编辑专注安排</translation>
    </message>
    <message>
        <source>Start date</source>
        <translation>开始日期</translation>
    </message>
</context>
<context>
    <name>calmora::StreaksView</name>
    <message>
        <source>Current streak</source>
        <translation>当前连续</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message>
        <source>No streak yet</source>
        <translation>还没有连续记录</translation>
    </message>
    <message>
        <source>Focus today to start a new one.</source>
        <translation>今天专注一次，开启新的连续记录。</translation>
    </message>
    <message>
        <source>Longest streak</source>
        <translation>最长连续</translation>
    </message>
    <message numerus="yes">
        <source>min(s)</source>
        <comment>the unit below a number of minutes</comment>
        <translation>
            <numerusform>分钟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>session(s)</source>
        <comment>the unit below a number of sessions</comment>
        <translation>
            <numerusform>次</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>day(s)</source>
        <comment>the unit below a number of days</comment>
        <translation>
            <numerusform>天</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>You&apos;ve focused %n day(s) in a row🔥</source>
        <translation>
            <numerusform>你已连续专注 %n 天🔥</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>calmora::Weekdays</name>
    <message>
        <source>AbbrSu</source>
        <translation>日</translation>
    </message>
    <message>
        <source>AbbrM</source>
        <translation>一</translation>
    </message>
    <message>
        <source>AbbrTu</source>
        <translation>二</translation>
    </message>
    <message>
        <source>AbbrW</source>
        <translation>三</translation>
    </message>
    <message>
        <source>AbbrTh</source>
        <translation>四</translation>
    </message>
    <message>
        <source>AbbrF</source>
        <translation>五</translation>
    </message>
    <message>
        <source>AbbrSa</source>
        <translation>六</translation>
    </message>
</context>
</TS>
