#pragma once

#include "records/BlockSession.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace calmora {

// The helper's settings and the session it runs, kept in "config.json" in the base folder so that a
// session survives a restart of the helper. Only the helper builds the shared instance.
class Configuration {
public:
    enum class RedirectMethod { file, localServer, remoteServer };

    std::string language = "en-US";
    bool enableProxy = false;
    RedirectMethod redirectMethod = RedirectMethod::localServer;
    std::int64_t localServerPort = 9463;
    std::string redirectUrl;
    // The very session the block engine updates, so every save writes its current counters.
    BlockSessionPtr runningSession;

    // The settings in "config.json". A missing file gives the defaults silently; a file that cannot
    // be read or decoded is left as it is, logged as "Failed to decode config from json: ..." and
    // the defaults are used.
    static Configuration load();
    // Writes "config.json" atomically. A failure is logged as "Failed to encode config to json: ..."
    // and leaves the previous file intact. The base folder is not created here.
    void save() const;

    // The "config.json" object: the five settings always, "runningSession" only when present.
    nlohmann::json encode() const;
    // Strict reader: throws RecordDecodingError when one of the five settings is missing or
    // mistyped, "redirectMethod" is none of "file", "localServer", "remoteServer", or
    // "runningSession" does not decode. Null "runningSession" reads as absent; unknown keys are ignored.
    static Configuration decode(const nlohmann::json& json);

    static std::string redirectMethodText(RedirectMethod method);
    static std::optional<RedirectMethod> redirectMethodFromText(std::string_view text);

    // The process's shared settings, loaded from "config.json" on first use and never reloaded.
    // The handle holds the settings' lock while it lives, which also guards the running session it
    // carries:
    //     Configuration::shared()->enableProxy = true;          // one statement
    //     auto config = Configuration::shared();               // or several steps
    //     config->runningSession = session; config->save();
    // The lock is recursive, so a thread that holds a handle may take another.
    class SharedHandle {
    public:
        Configuration* operator->() const { return m_configuration; }
        Configuration& operator*() const { return *m_configuration; }

    private:
        friend class Configuration;
        SharedHandle(std::unique_lock<std::recursive_mutex> lock, Configuration& configuration)
            : m_lock(std::move(lock)), m_configuration(&configuration)
        {
        }
        std::unique_lock<std::recursive_mutex> m_lock;
        Configuration* m_configuration;
    };
    static SharedHandle shared();
    // Drops the shared instance so the next shared() loads "config.json" again (tests only).
    static void resetSharedForTesting();
};

} // namespace calmora
