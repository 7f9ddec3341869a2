/*
 * Reads and writes the settings through a QSettings made for each call, so no state is held here.
 */
#include "screens/common/UserDefaults.h"

#include <QLocale>
#include <QSettings>

namespace calmora {

bool UserDefaults::contains(const char* key)
{
    return QSettings().contains(QLatin1String(key));
}

QVariant UserDefaults::value(const char* key)
{
    return QSettings().value(QLatin1String(key));
}

void UserDefaults::setValue(const char* key, const QVariant& value)
{
    QSettings store;
    store.setValue(QLatin1String(key), value);
    // Writes the change out now instead of leaving it to a later turn of the event loop.
    store.sync();
}

void UserDefaults::remove(const char* key)
{
    QSettings store;
    store.remove(QLatin1String(key));
    store.sync();
}

QStringList UserDefaults::preferredLanguages()
{
    // A missing key converts to an empty list, so it is treated like a saved empty one.
    const auto saved = value(kAppleLanguages).toStringList();
    if (!saved.isEmpty())
        return saved;
    return QLocale::system().uiLanguages();
}

void UserDefaults::setPreferredLanguages(const QStringList& languages)
{
    setValue(kAppleLanguages, languages);
}

} // namespace calmora
