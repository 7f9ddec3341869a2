/*
 * Looks up a weekday's short name in the translations at call time, so the text follows the
 * language installed then.
 */
#include "screens/home/Weekdays.h"

#include <QCoreApplication>

namespace calmora {

namespace {

const char* const kContext = "calmora::Weekdays";

// The macro marks the keys for extraction without translating them. Its literal context must stay
// equal to kContext, or lookups miss.
const char* const kKeys[7] = {
    QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrSu"), QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrM"),
    QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrTu"), QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrW"),
    QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrTh"), QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrF"),
    QT_TRANSLATE_NOOP("calmora::Weekdays", "AbbrSa"),
};

} // namespace

QString weekdayAbbreviation(int sundayFirstIndex)
{
    if (sundayFirstIndex < 0 || sundayFirstIndex > 6)
        return {};
    return QCoreApplication::translate(kContext, kKeys[sundayFirstIndex]);
}

} // namespace calmora
