#pragma once

#include <QStringList>
#include <QVariant>

namespace calmora {

// The program's small remembered choices: QSettings of the application (main names it "Calmora").
// Only the presence of the flags counts, not their value.
class UserDefaults {
public:
    UserDefaults() = delete;

    static constexpr const char* kLaunched = "launched";
    static constexpr const char* kHomeFirstTime = "homeFirstTime";
    static constexpr const char* kHomeHidePopupBox = "homeHidePopupBox";
    static constexpr const char* kAppleLanguages = "AppleLanguages";

    static bool contains(const char* key);
    static QVariant value(const char* key);
    static void setValue(const char* key, const QVariant& value);
    static void remove(const char* key);

    // The person's preferred interface languages, first choice first: the saved choice, else the
    // system's.
    static QStringList preferredLanguages();
    // Saves the list and writes it out at once.
    static void setPreferredLanguages(const QStringList& languages);
};

} // namespace calmora
