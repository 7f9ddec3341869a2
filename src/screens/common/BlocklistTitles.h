#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QComboBox;

namespace calmora {

// The title a blocklist is shown under. The exception list and the built-in blocklists are stored and
// found by their English names (sessions and schedules name their blocklist so); wherever one is shown,
// its name appears in the interface's language. Any other name is shown as it is stored.
QString blocklistTitle(const std::string& storedName);

// A chooser of blocklists: each entry shows the blocklist's title and keeps its stored name, the first
// one chosen (none without names).
void setBlocklistChoices(QComboBox& chooser, const QStringList& storedNames);
// The stored name of the chosen blocklist; none when nothing is chosen.
std::optional<std::string> chosenBlocklist(const QComboBox& chooser);
// Chooses the blocklist of that stored name, when the chooser has it.
void chooseBlocklist(QComboBox& chooser, const std::string& storedName);

} // namespace calmora
