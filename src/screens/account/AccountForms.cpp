/*
 * Checks the login and signup fields before anything is sent and supplies the translated texts for
 * what is wrong. The validators return the first problem as a FormMessage, or nothing when the
 * fields pass; it holds an untranslated key with its context, and text() looks up the translation
 * when called. Refusals that come from the service go through accountErrorText() instead, which
 * uses the description itself as the key.
 */
#include "screens/account/AccountForms.h"

#include "records/DateTextHelpers.h"

#include <QCoreApplication>

namespace calmora {

namespace {

// The refusals the web client turns the identity service's replies into; listed here so that they have
// translations. Any other description is shown as it came.
constexpr const char* kErrorContext = "calmora::AccountErrors";
// No code reads this array: the macros mark the texts for Qt's lupdate tool, which needs the
// context as a literal, so it must stay equal to kErrorContext. The look-up needs an exact match,
// so correcting the wording of an entry here would lose its translation.
[[maybe_unused]] constexpr const char* kKnownErrors[] = {
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Wrong email or passwd."),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "User is blocked"),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Failed to login"),
    QT_TRANSLATE_NOOP("calmora::AccountErrors",
                      "This login has been blocked because your password has been leaked in another website. "
                      "We\u2019ve sent you an email with instructions on how to unblock it."),
    QT_TRANSLATE_NOOP("calmora::AccountErrors",
                      "Your account has been blocked after multiple consecutive login attempts. "
                      "We've sent you an email with instructions on how to unlock it."),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Invalid sign up"),
    QT_TRANSLATE_NOOP("calmora::AccountErrors",
                      "Password too short. Please choose a password with at least 8 characters."),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Password is too weak. Should contains lower case letters"),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Password is too weak. Should contains upper case letters"),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Password is too weak. Should contains numbers"),
    QT_TRANSLATE_NOOP("calmora::AccountErrors", "Password is too weak. Should contains special characters"),
};

} // namespace

bool isValidEmailText(const QString& email)
{
    return isValidEmail(email.toStdString());
}

QString FormMessage::text() const
{
    // `comment` is part of the look-up, so it has to be the one the text was marked with.
    return QCoreApplication::translate(context, key, comment);
}

std::optional<FormMessage> validateLoginFields(const QString& email, const QString& password)
{
    constexpr const char* context = "calmora::LoginViewController";
    // Emptiness is tested before form, so an empty email gives "Email can't be empty" and not
    // "Invalid email"; with both fields empty only the email is reported.
    if (email.isEmpty())
        return FormMessage{context,
                           QT_TRANSLATE_NOOP("calmora::LoginViewController", "Email can't be empty")};
    if (!isValidEmailText(email))
        return FormMessage{context, QT_TRANSLATE_NOOP("calmora::LoginViewController", "Invalid email")};
    if (password.isEmpty())
        return FormMessage{context,
                           QT_TRANSLATE_NOOP("calmora::LoginViewController", "Password can't be empty")};
    return std::nullopt;
}

std::optional<FormMessage> validateSignupFields(const QString& firstName, const QString& lastName,
                                                const QString& email, const QString& password)
{
    constexpr const char* context = "calmora::SignupViewController";
    if (firstName.isEmpty() || lastName.isEmpty() || email.isEmpty() || password.isEmpty()) {
        // QT_TRANSLATE_NOOP3 expands to a braced pair of text and comment, hence a struct with two
        // members to take it.
        static constexpr struct {
            const char* source;
            const char* comment;
        } empty = QT_TRANSLATE_NOOP3("calmora::SignupViewController", "Fields should not be empty",
                                     "Signup local check");
        return FormMessage{context, empty.source, empty.comment};
    }
    if (!isValidEmailText(email))
        return FormMessage{context, QT_TRANSLATE_NOOP("calmora::SignupViewController", "Email is invalid")};
    // Password length and strength are not checked here; the service's refusals for those are
    // among kKnownErrors.
    return std::nullopt;
}

QString accountErrorText(const std::string& description)
{
    // translate() gives the source text back when it finds no translation, so an unlisted
    // description is shown unchanged.
    return QCoreApplication::translate(kErrorContext, description.c_str());
}

} // namespace calmora
