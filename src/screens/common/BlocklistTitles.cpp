/*
 * Keeps what a blocklist is called on screen apart from the name it is stored under. A chooser's
 * entries carry the translated title as text and the stored name as item data, and both reading
 * and setting the choice go through the data, so they work in any interface language.
 */
#include "screens/common/BlocklistTitles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>

namespace calmora {

namespace {

// Has to equal the context written out in the table below, or the lookup finds no translation.
const char* const kContext = "calmora::BlocklistTitles";

// The names of the exception list and of the blocklists the program ships ("blocklists.json").
[[maybe_unused]] const char* const kBuiltinNames[] = {
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Exception List"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Social Media"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Video & Streaming"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Games"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "News & Sports"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Shopping"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Study Time"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Deep Work"),
    QT_TRANSLATE_NOOP("calmora::BlocklistTitles", "Late Night"),
};

} // namespace

QString blocklistTitle(const std::string& storedName)
{
    // A name without a translation comes back unchanged.
    return QCoreApplication::translate(kContext, storedName.c_str());
}

void setBlocklistChoices(QComboBox& chooser, const QStringList& storedNames)
{
    chooser.clear();
    for (const QString& name : storedNames)
        chooser.addItem(blocklistTitle(name.toStdString()), name);
    // Index -1 leaves nothing chosen, which chosenBlocklist() reports as no value.
    chooser.setCurrentIndex(storedNames.isEmpty() ? -1 : 0);
}

std::optional<std::string> chosenBlocklist(const QComboBox& chooser)
{
    if (chooser.currentIndex() < 0)
        return std::nullopt;
    return chooser.currentData().toString().toStdString();
}

void chooseBlocklist(QComboBox& chooser, const std::string& storedName)
{
    // Without a match the present choice stays as it is.
    if (const int index = chooser.findData(QString::fromStdString(storedName)); index >= 0)
        chooser.setCurrentIndex(index);
}

} // namespace calmora
