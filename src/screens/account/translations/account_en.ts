<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>calmora::AccountErrors</name>
    <message>
        <source>Wrong email or passwd.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User is blocked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This login has been blocked because your password has been leaked in another website. We’ve sent you an email with instructions on how to unblock it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your account has been blocked after multiple consecutive login attempts. We&apos;ve sent you an email with instructions on how to unlock it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid sign up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password too short. Please choose a password with at least 8 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password is too weak. Should contains lower case letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password is too weak. Should contains upper case letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password is too weak. Should contains numbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password is too weak. Should contains special characters</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::HomeFirstTimeViewController</name>
    <message>
        <source>Ready for your first focus session?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a blocklist and a duration. Calmora keeps the apps and websites on it out of reach until the time is up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Focusing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::LoginViewController</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remember me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in with WeChat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t have an account?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in to pick up your focus sessions and streaks.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::RecoverPasswordViewController</name>
    <message>
        <source>Reset your password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the email address of your account and we will send you a link to choose a new password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remembered it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A reset password email is sent to you.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please check your email and do as instructed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::SignupViewController</name>
    <message>
        <source>Fields should not be empty</source>
        <comment>Signup local check</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create your account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start turning screen time into focused time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At least 8 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already have an account?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::TutorialViewController</name>
    <message>
        <source>Work Smarter, Not Just Harder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transform your screen time into productive time with Calmora, your ultimate companion for unlock true focus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a Customized Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allocate specific time blocks for focusing on tasks and taking breaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracking Your Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitoring your focus time with Calmora&apos;s comprehensive reports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>calmora::UploadAvatarViewController</name>
    <message>
        <source>Change Avatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a profile picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures (*.png *.jpg *.jpeg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click the circle to choose a picture.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
