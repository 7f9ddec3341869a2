#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calmora::test {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// Sets (or with std::nullopt, unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

// A temporary home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR all point inside one
// temporary folder, so the base folder, agent files and sockets of a test never touch the real ones.
class TempHome {
public:
    TempHome();

    const std::filesystem::path& home() const { return m_dir.path(); }
    std::filesystem::path dataHome() const { return m_dir.path() / ".local/share"; }
    std::filesystem::path configHome() const { return m_dir.path() / ".config"; }
    std::filesystem::path runtimeDir() const { return m_dir.path() / "run"; }
    // The program's base folder inside this home.
    std::filesystem::path baseFolder() const { return dataHome() / "Calmora"; }

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_dataHome;
    ScopedEnv m_configHome;
    ScopedEnv m_runtimeDir;
};

// Sets TZ for the lifetime of the object and makes the C library re-read it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

} // namespace calmora::test
