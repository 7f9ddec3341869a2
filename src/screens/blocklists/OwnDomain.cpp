/*
 * Turns a domain as typed into the form that is stored, or into the reason it is refused.
 * checkOwnDomain() works from the outside in, and the first test that fails decides the answer:
 * surrounding space, scheme or path, wildcard prefix, conversion to ASCII, final dot, then
 * characters, dots and length. domainProblemText() turns that answer into a translated sentence.
 */
#include "screens/blocklists/OwnDomain.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>

namespace calmora {

namespace {

constexpr qsizetype kMaximumLength = 253;
const QString kWildcard = QStringLiteral("*.");

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isHostCharacter(QChar c)
{
    const char16_t code = c.unicode();
    return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
           (code >= u'0' && code <= u'9') || code == u'-' || code == u'.';
}

DomainCheck refused(DomainProblem problem)
{
    return {std::string(), problem};
}

} // namespace

DomainCheck checkOwnDomain(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return refused(DomainProblem::empty);
    if (text.contains(QStringLiteral("://")) || text.contains(QLatin1Char('/')))
        return refused(DomainProblem::notOnlyDomain);

    // The prefix is set aside so that its asterisk never meets the character test; an asterisk
    // further in, as in "a.*.com", is refused there as an invalid character.
    const bool wildcard = text.startsWith(kWildcard);
    QString host = wildcard ? text.mid(kWildcard.size()) : text;
    if (!isAscii(host)) {
        // IDNA also maps the ideographic full stop to a dot, so a name typed with a Chinese input method
        // comes out right.
        host = QString::fromLatin1(QUrl::toAce(host));
        if (host.isEmpty())
            return refused(DomainProblem::invalidCharacters);
    }
    if (host.endsWith(QLatin1Char('.'))) // the root: "example.com." is "example.com"
        host.chop(1);
    if (!std::all_of(host.begin(), host.end(), isHostCharacter))
        return refused(DomainProblem::invalidCharacters);
    // A bare "*." arrives here as an empty host, since all_of() holds for an empty range.
    // "example.com.." still ends with a dot after the one chop and is refused here too.
    if (host.isEmpty() || host.startsWith(QLatin1Char('.')) || host.endsWith(QLatin1Char('.')) ||
        host.contains(QStringLiteral("..")))
        return refused(DomainProblem::emptyLabel);
    if (!host.contains(QLatin1Char('.')))
        return refused(DomainProblem::noDot);
    // Counts the converted ASCII form, without the wildcard prefix or the final dot.
    if (host.size() > kMaximumLength)
        return refused(DomainProblem::tooLong);
    return {((wildcard ? kWildcard : QString()) + host).toStdString(), DomainProblem::none};
}

QString domainProblemText(DomainProblem problem)
{
    // Shown beside the editor's domain field.
    static const char* const kTexts[] = {
        nullptr,
        QT_TRANSLATE_NOOP("calmora::EditListViewController", "Enter a domain, such as example.com."),
        QT_TRANSLATE_NOOP("calmora::EditListViewController",
                          "Enter only the domain, without http:// or a path."),
        QT_TRANSLATE_NOOP("calmora::EditListViewController",
                          "A domain holds only letters, digits, hyphens and dots."),
        QT_TRANSLATE_NOOP("calmora::EditListViewController",
                          "A domain cannot start with a dot or have two dots in a row."),
        QT_TRANSLATE_NOOP("calmora::EditListViewController", "A domain needs a dot, such as example.com."),
        QT_TRANSLATE_NOOP("calmora::EditListViewController", "A domain can be at most 253 characters long."),
    };
    // The enum value is the index, so a new problem needs its text at the same position; none
    // meets the null entry and gives an empty string.
    const char* text = kTexts[static_cast<int>(problem)];
    return text ? QCoreApplication::translate("calmora::EditListViewController", text) : QString();
}

} // namespace calmora
