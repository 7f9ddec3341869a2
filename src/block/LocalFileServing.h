#pragma once

#include <optional>
#include <string>

namespace calmora {

// The helper's local HTTP server (blocked page, proxy auto-configuration file). The session runner
// starts it when its loop begins and stops it when the loop ends.
class LocalFileServing {
public:
    virtual ~LocalFileServing() = default;

    // Starts serving; returns the error text when the server could not start, nullopt on success.
    virtual std::optional<std::string> start() = 0;
    // Stops serving and returns once the server has stopped. Harmless when it never started.
    virtual void stop() = 0;
};

// Serves nothing and always starts.
class NoLocalFileServing final : public LocalFileServing {
public:
    std::optional<std::string> start() override { return std::nullopt; }
    void stop() override {}
};

} // namespace calmora
