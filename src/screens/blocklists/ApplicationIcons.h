#pragma once

#include <QIcon>
#include <QString>

#include <string>

namespace calmora {

// The icon of a catalogue application, from the Icon key of its desktop entry (a theme icon name or an
// image file). Looked up the first time a row shows the application and kept for the rest of the
// program's life, so a long catalogue costs nothing until it is scrolled to. Interface thread only.
QIcon applicationIcon(const std::string& desktopEntryPath);

// The blocklist pages' own images by name ("chevron-up", "add", ...).
QIcon blocklistsImage(const QString& name);

} // namespace calmora
