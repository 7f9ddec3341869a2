#pragma once

// What every render tool of the desktop program sets up before its application object: a temporary home
// for settings, the base folder and sockets (never the person's), and the offscreen platform.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

namespace calmora::render {

class RenderHome {
public:
    RenderHome()
    {
        const QByteArray home = m_dir.path().toLocal8Bit();
        setenv("HOME", home.constData(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
        setenv("XDG_RUNTIME_DIR", (home + "/run").constData(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::filesystem::create_directories((home + "/run").toStdString());
    }

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace calmora::render
