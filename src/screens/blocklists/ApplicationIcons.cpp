/*
 * Finds the icon of a desktop entry and keeps it in a process-wide cache keyed by the entry's
 * path. A miss falls back to the bundled "application" image and stores whatever came out, so an
 * entry without a usable icon is not read again either.
 */
#include "screens/blocklists/ApplicationIcons.h"

#include "platform/DesktopEntryFile.h"

#include <QFile>
#include <QHash>

#include <mutex>

namespace calmora {

namespace {

QIcon iconOfEntry(const std::string& desktopEntryPath)
{
    const auto entry =
        desktopEntryPath.empty() ? std::nullopt : platform::DesktopEntryFile::read(desktopEntryPath);
    const auto name = entry ? entry->value("Icon") : std::nullopt;
    if (!name || name->empty())
        return {};
    const QString icon = QString::fromStdString(*name);
    // A leading "/" means an image file; a missing one gives a null icon, which sends
    // applicationIcon to its fallback.
    if (icon.startsWith(QLatin1Char('/')))
        return QFile::exists(icon) ? QIcon(icon) : QIcon();
    return QIcon::fromTheme(icon);
}

struct IconCache {
    std::mutex mutex;
    QHash<QString, QIcon> icons;
};

IconCache& iconCache()
{
    static IconCache cache;
    return cache;
}

} // namespace

QIcon applicationIcon(const std::string& desktopEntryPath)
{
    IconCache& cache = iconCache();
    const QString key = QString::fromStdString(desktopEntryPath);
    {
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.icons.constFind(key); found != cache.icons.cend())
            return *found;
    }
    // The lock is not held while files are read. Two callers that miss the same path both look it
    // up, and the later insert replaces the earlier one.
    QIcon icon = iconOfEntry(desktopEntryPath);
    if (icon.isNull())
        icon = blocklistsImage(QStringLiteral("application"));
    const std::lock_guard lock(cache.mutex);
    cache.icons.insert(key, icon);
    return icon;
}

QIcon blocklistsImage(const QString& name)
{
    const QString path = QStringLiteral(":/blocklists_screens/") + name + QStringLiteral(".svg");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace calmora
