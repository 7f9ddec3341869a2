#include "app/style/CoreTexts.h"

#include "platform/Localization.h"

#include <QCoreApplication>

#include <string>

namespace calmora {

namespace {

constexpr const char* kContext = "CoreTexts";

// Listed here so that lupdate finds the keys, which the lower layers name without Qt.
constexpr const char* const kKeys[] = {
    QT_TRANSLATE_NOOP("CoreTexts", "Today"),
    QT_TRANSLATE_NOOP("CoreTexts", "Tommorrow"),
    QT_TRANSLATE_NOOP("CoreTexts", "hour"),
    QT_TRANSLATE_NOOP("CoreTexts", "hours"),
    QT_TRANSLATE_NOOP("CoreTexts", "minute"),
    QT_TRANSLATE_NOOP("CoreTexts", "minutes"),
    QT_TRANSLATE_NOOP("CoreTexts", "Unexpected error: %s"),
    QT_TRANSLATE_NOOP("CoreTexts", "Invalid input"),
    QT_TRANSLATE_NOOP("CoreTexts", "Invalid response"),
    QT_TRANSLATE_NOOP("CoreTexts", "Missing fields"),
    QT_TRANSLATE_NOOP("CoreTexts", "Something wrong with network or server"),
    QT_TRANSLATE_NOOP("CoreTexts", "%1 - %2 %3"),
    QT_TRANSLATE_NOOP("CoreTexts", "%1 %3 - %2 %4"),
    QT_TRANSLATE_NOOP("CoreTexts", "am"),
    QT_TRANSLATE_NOOP("CoreTexts", "pm"),
};

} // namespace

std::span<const char* const> coreTextKeys()
{
    return kKeys;
}

void installCoreTranslator()
{
    // Lookups come from any thread (web replies are read off the interface thread); translate() is safe
    // there and follows whichever translators are installed at the time.
    platform::setTranslator([](std::string_view key) {
        return QCoreApplication::translate(kContext, std::string(key).c_str()).toStdString();
    });
}

} // namespace calmora
