<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>calmora::AccountErrors</name>
    <message>
        <source>Wrong email or passwd.</source>
        <translation>邮箱或密码错误。</translation>
    </message>
    <message>
        <source>User is blocked</source>
        <translation>该用户已被停用</translation>
    </message>
    <message>
        <source>Failed to login</source>
        <translation>登录失败</translation>
    </message>
    <message>
        <source>This login has been blocked because your password has been leaked in another website. We’ve sent you an email with instructions on how to unblock it.</source>
        <translation>由于你的密码已在其他网站泄露，此次登录已被阻止。我们已向你发送一封邮件，说明如何解除阻止。</translation>
    </message>
    <message>
        <source>Your account has been blocked after multiple consecutive login attempts. We&apos;ve sent you an email with instructions on how to unlock it.</source>
        <translation>由于连续多次尝试登录，你的账户已被锁定。我们已向你发送一封邮件，说明如何解锁。</translation>
    </message>
    <message>
        <source>Invalid sign up</source>
        <translation>注册无效</translation>
    </message>
    <message>
        <source>Password too short. Please choose a password with at least 8 characters.</source>
        <translation>密码太短，请设置至少 8 个字符的密码。</translation>
    </message>
    <message>
        <source>Password is too weak. Should contains lower case letters</source>
        <translation>密码强度太弱，应包含小写字母</translation>
    </message>
    <message>
        <source>Password is too weak. Should contains upper case letters</source>
        <translation>密码强度太弱，应包含大写字母</translation>
    </message>
    <message>
        <source>Password is too weak. Should contains numbers</source>
        <translation>密码强度太弱，应包含数字</translation>
    </message>
    <message>
        <source>Password is too weak. Should contains special characters</source>
        <translation>密码强度太弱，应包含特殊字符</translation>
    </message>
</context>
<context>
    <name>calmora::HomeFirstTimeViewController</name>
    <message>
        <source>Ready for your first focus session?</source>
        <translation>准备好开始第一次专注了吗？</translation>
    </message>
    <message>
        <source>Pick a blocklist and a duration. Calmora keeps the apps and websites on it out of reach until the time is up.</source>
        <translation>选好屏蔽列表和时长，Calmora 会在时间结束前帮你挡住其中的应用和网站。</translation>
    </message>
    <message>
        <source>Start Focusing</source>
        <translation>开始专注</translation>
    </message>
</context>
<context>
    <name>calmora::LoginViewController</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>邮箱不能为空</translation>
    </message>
    <message>
        <source>Invalid email</source>
        <translation>邮箱格式不正确</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>Welcome back</source>
        <translation>欢迎回来</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation>you@example.com</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Your password</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>Remember me</source>
        <translation>记住我</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>忘记密码？</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Sign in with WeChat</source>
        <translation>微信登录</translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Don&apos;t have an account?</source>
        <translation>还没有账户？</translation>
    </message>
    <message>
        <source>Sign in to pick up your focus sessions and streaks.</source>
        <translation>登录后继续你的专注记录和连续天数。</translation>
    </message>
</context>
<context>
    <name>calmora::RecoverPasswordViewController</name>
    <message>
        <source>Reset your password</source>
        <translation>重置密码</translation>
    </message>
    <message>
        <source>Enter the email address of your account and we will send you a link to choose a new password.</source>
        <translation>输入账户邮箱，我们会发送设置新密码的链接。</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation>you@example.com</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Back to sign in</source>
        <translation>返回登录</translation>
    </message>
    <message>
        <source>Remembered it?</source>
        <translation>想起来了？</translation>
    </message>
    <message>
        <source>A reset password email is sent to you.</source>
        <translation>重置密码的邮件已发送给你。</translation>
    </message>
    <message>
        <source>Please check your email and do as instructed.</source>
        <translation>请查收邮件并按说明操作。</translation>
    </message>
</context>
<context>
    <name>calmora::SignupViewController</name>
    <message>
        <source>Fields should not be empty</source>
        <comment>Signup local check</comment>
        <translation>所有字段均不能为空</translation>
    </message>
    <message>
        <source>Email is invalid</source>
        <translation>邮箱格式不正确</translation>
    </message>
    <message>
        <source>Create your account</source>
        <translation>创建账户</translation>
    </message>
    <message>
        <source>Start turning screen time into focused time.</source>
        <translation>把屏幕时间变成专注时间。</translation>
    </message>
    <message>
        <source>First name</source>
        <translation>名</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>姓</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation>you@example.com</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>At least 8 characters</source>
        <translation>至少 8 个字符</translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Already have an account?</source>
        <translation>已有账户？</translation>
    </message>
</context>
<context>
    <name>calmora::TutorialViewController</name>
    <message>
        <source>Work Smarter, Not Just Harder</source>
        <translation>聪明工作，而不只是埋头苦干</translation>
    </message>
    <message>
        <source>Transform your screen time into productive time with Calmora, your ultimate companion for unlock true focus</source>
        <translation>借助 Calmora 把屏幕时间变成高效时间，它是你找回真正专注的得力伙伴</translation>
    </message>
    <message>
        <source>Create a Customized Schedule</source>
        <translation>创建专属日程</translation>
    </message>
    <message>
        <source>Allocate specific time blocks for focusing on tasks and taking breaks</source>
        <translation>为专注工作和休息安排专门的时间段</translation>
    </message>
    <message>
        <source>Tracking Your Progress</source>
        <translation>追踪你的进步</translation>
    </message>
    <message>
        <source>Monitoring your focus time with Calmora&apos;s comprehensive reports</source>
        <translation>通过 Calmora 的全面报告掌握你的专注时间</translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation>开始使用</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一页</translation>
    </message>
</context>
<context>
    <name>calmora::UploadAvatarViewController</name>
    <message>
        <source>Change Avatar</source>
        <translation>更换头像</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Choose a profile picture</source>
        <translation>选择头像图片</translation>
    </message>
    <message>
        <source>Pictures (*.png *.jpg *.jpeg)</source>
        <translation>图片 (*.png *.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>Click the circle to choose a picture.</source>
        <translation>点击圆圈选择一张图片。</translation>
    </message>
</context>
</TS>
