#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// The one log of both programs. Every message is printed (on standard output unless told otherwise); once the
// helper has chosen a log file with setup(), each message is also appended there as "yyyy-MM-dd HH:mm:ss:
// message\n" (local time). Never instantiated; callable from any thread: lines from concurrent callers reach
// the file whole.
class HelperLog {
public:
    HelperLog() = delete;

    // Creates the base folder's "log" folder when missing (a failure prints "Error creating log
    // folder: ..." and set-up goes on) and chooses "log/<name>.log" in it as the log file.
    static void setup(std::string_view name);

    // Prints the message and, with a log file chosen, appends it. Never fails towards the caller:
    // a write that fails prints "Error writing log file: " and the reason.
    static void log(std::string_view text);

    // Prints the messages on standard error from now on, for a command whose standard output is its
    // answer alone.
    static void printOnStandardError();

    // The chosen log file, absent until setup().
    static std::optional<std::string> logFilePath();

    // Forgets the chosen log file, as at process start (tests only).
    static void resetForTesting();
};

} // namespace calmora
