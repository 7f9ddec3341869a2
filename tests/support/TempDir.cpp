/*
 * Gives tests folders, environment variables and a time zone that are put back or removed as the
 * objects go. The environment belongs to the whole process, so objects that set the same variable
 * must end in the reverse order of their making. TempHome relies on its member order: its folder
 * exists before the variables name it and goes after they are restored.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace calmora::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp writes the name it chose over the X's, in place.
    std::string pattern = (fs::temp_directory_path() / "calmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken the owner's rights from this folder, which would stop its removal;
    // folders inside it are not changed.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
{
    // Copied before the change, which may invalidate the pointer; no value means the variable was
    // unset, unlike one set to an empty text.
    if (const char* old = std::getenv(m_name.c_str()))
        m_previous = old;
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

TempHome::TempHome()
    : m_home("HOME", m_dir.str()), m_dataHome("XDG_DATA_HOME", (m_dir.path() / ".local/share").string()),
      m_configHome("XDG_CONFIG_HOME", (m_dir.path() / ".config").string()),
      m_runtimeDir("XDG_RUNTIME_DIR", (m_dir.path() / "run").string())
{
    fs::create_directories(dataHome());
    fs::create_directories(configHome());
    fs::create_directories(runtimeDir());
    fs::permissions(runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone)
{
    if (const char* old = std::getenv("TZ"))
        m_previous = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_previous)
        setenv("TZ", m_previous->c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps the zone it read last until told again.
    tzset();
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, just as an empty one does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& contents)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

} // namespace calmora::test
