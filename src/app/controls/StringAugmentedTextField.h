#pragma once

#include <QLabel>

namespace calmora {

// A label that carries one more text besides the one it shows: the blocklist editor shows a category's
// translated name and keeps the category's own name here to find the category again.
class StringAugmentedTextField : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QString augmentedString;
};

} // namespace calmora
