#pragma once

#include "support/TempDir.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Texts print as text in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace calmora::test {

// What every Qt test program runs in: the offscreen platform, a temporary home (so QSettings and the base
// folder never touch the real ones), the time zone UTC and the English (United States) locale. The main of
// the Qt tests makes one before the application object and keeps it for the program's life.
class QtTestEnvironment {
public:
    QtTestEnvironment();

    const TempHome& home() const { return m_home; }

private:
    ScopedEnv m_platform;
    ScopedEnv m_language;
    ScopedEnv m_allLocale;
    ScopedTimeZone m_timeZone;
    TempHome m_home;
};

// A test whose user defaults start empty and are emptied again afterwards.
class QtTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

} // namespace calmora::test
