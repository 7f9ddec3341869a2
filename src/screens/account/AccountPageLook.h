#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace calmora {

class Secure2TextFieldCell;
class SecureToggleButton;

// The look the account pages share: a centred column on the window's dark background with a large title,
// a grey subtitle, labelled fields, an error line and green text links.

// The pictures of the account pages by name ("tutorial_page0", "upload_avatar", ...), drawn at `size`
// for the pixel density of `forWidget`'s screen, in `tint` when one is given (a one-colour symbol); a null
// pixmap for an unknown name.
QPixmap accountImage(const QString& name, QSize size, const QWidget* forWidget = nullptr,
                     const std::optional<QColor>& tint = std::nullopt);

// A column `width` wide, centred in `page` both ways; its layout is returned for the page to fill.
QVBoxLayout* centredColumn(QWidget* page, int width);

QLabel* makeTitle(const QString& text, QWidget* parent);
QLabel* makeSubtitle(const QString& text, QWidget* parent);
QLabel* makeFieldLabel(const QString& text, QWidget* parent);
// The line that tells why a form was not sent; hidden until there is something to say.
QLabel* makeErrorLabel(QWidget* parent);
// A button that reads as a link: green text, no frame, a pointing hand.
QPushButton* makeLinkButton(const QString& text, QWidget* parent);
// A grey text followed by a link, centred on one line ("Don't have an account?" "Sign up").
QBoxLayout* linkLine(QLabel* text, QPushButton* link);
// The check box of the account forms, in the dark look.
void styleCheckBox(QCheckBox* box);
// A password field with its eye button inside at the right edge (the text keeps clear of it).
struct PasswordEntry {
    Secure2TextFieldCell* field;
    SecureToggleButton* eye;
};
PasswordEntry makePasswordEntry(const QString& placeholder, QWidget* parent);
// The eye on shows the password, off shows bullets.
void showPasswordAsEyeSays(Secure2TextFieldCell* field, const SecureToggleButton* eye);

} // namespace calmora
