// The core's own texts that these pages show: the day labels of the schedule rows and the durations of
// the immediate session menu. Listed here so that this library's translation files carry them.
#include <QtGlobal>

namespace {

[[maybe_unused]] const char* const kCoreTexts[] = {
    QT_TRANSLATE_NOOP("calmora::CoreText", "Today"),  QT_TRANSLATE_NOOP("calmora::CoreText", "Tommorrow"),
    QT_TRANSLATE_NOOP("calmora::CoreText", "hour"),   QT_TRANSLATE_NOOP("calmora::CoreText", "hours"),
    QT_TRANSLATE_NOOP("calmora::CoreText", "minute"), QT_TRANSLATE_NOOP("calmora::CoreText", "minutes"),
};

} // namespace
