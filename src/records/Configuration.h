#pragma once

#include "records/BlockSession.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    // The process's shared settings are loaded from "config.json" on first use and never reloaded.
    // They are reached only through a copy or a short change under their lock, so no caller can hold
    // the lock across a blocking call:
    //     const bool enableProxy = Configuration::shared().enableProxy;
    //     Configuration::updateAndSave([&](Configuration& c) { c.runningSession = session; });
    // The running session is the very object the block engine ticks: change or read its fields only
    // inside update(), never through the pointer kept elsewhere without it.

    // A copy of the shared settings; its running session is a copy too, safe to read anywhere.
    static Configuration shared();
    // Runs `change` on the shared settings under their lock. `change` must not block and must not
    // reach the shared settings again (the lock is not recursive).
    static void update(const std::function<void(Configuration&)>& change);
    // update(), then writes the settings as they are after `change` to "config.json" (as save() does).
    // The file is written outside the lock; writes keep the order of their changes. When the write
    // fails, the file stays behind the shared settings until a later write succeeds.
    static void updateAndSave(const std::function<void(Configuration&)>& change);
    // Why the last write of the shared settings failed, while "config.json" is behind them; nothing
    // once a write has succeeded since.
    static std::optional<std::string> unsavedReason();
    // Writes the shared settings again when the last write failed, without logging another failure
    // (the first was logged); why "config.json" is still behind them, or nothing when it is not.
    static std::optional<std::string> saveUnsaved();
    // Replaces the shared settings (tests); nullptr makes the next use load "config.json" again.
    static void setShared(std::shared_ptr<Configuration> configuration);
};

} // namespace calmora
