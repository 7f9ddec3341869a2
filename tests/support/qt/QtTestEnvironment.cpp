/*
 * Pins the surroundings Qt reads at startup, then points its settings at the temporary home.
 */
#include "support/qt/QtTestEnvironment.h"

#include <QLocale>

namespace calmora::test {

QtTestEnvironment::QtTestEnvironment()
    : m_platform("QT_QPA_PLATFORM", "offscreen"), m_language("LANG", "en_US.UTF-8"),
      m_allLocale("LC_ALL", "en_US.UTF-8"), m_timeZone("UTC")
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString config = QString::fromStdString(m_home.configHome().string());
    // The path is kept per format, so both are redirected; either kind of QSettings then stays in
    // m_home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

} // namespace calmora::test
