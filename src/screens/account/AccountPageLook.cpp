/*
 * Builds the pieces the account pages are put together from: pictures, labels, link buttons and
 * the password field. A page first calls centredColumn on itself, then fills the returned layout
 * from top to bottom, adding its own gaps because the column's spacing is zero. The widget makers
 * return widgets that have a parent but no place in a layout yet, so the caller must add them. No
 * state is kept between calls.
 */
#include "screens/account/AccountPageLook.h"

#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/SecureToggleButton.h"
#include "app/style/AppStyle.h"
#include "app/style/Palette.h"
#include "app/style/SvgImage.h"
#include "app/style/TextStyle.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace calmora {

namespace {

constexpr int kFieldHeight = 44;

// Starts from the application's default font and changes size and weight. The size is in pixels,
// not points, to keep text in step with pixel-sized parts such as the 44-pixel fields.
QFont pixelFont(int size, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

QPixmap accountImage(const QString& name, QSize size, const QWidget* forWidget,
                     const std::optional<QColor>& tint)
{
    const QString path = QStringLiteral(":/account/%1.svg").arg(name);
    if (!QFile::exists(path))
        return {};
    // Without a widget to ask, the application-wide ratio is used, which in Qt is the highest of
    // all screens.
    const qreal ratio = forWidget ? forWidget->devicePixelRatioF() : qApp->devicePixelRatio();
    QPixmap image = svgImage(path, size, ratio);
    if (tint) {
        QPainter painter(&image);
        // SourceIn keeps the picture's alpha and replaces its colour, so the fill below tints the
        // drawn shape and leaves transparent areas transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), *tint);
    }
    return image;
}

// Installs the page's own layout, so call it once, on a page that has none. Equal stretches on all
// four sides do the centring. The width is fixed: a 400-wide column with 32-pixel margins needs a
// page 464 wide.
QVBoxLayout* centredColumn(QWidget* page, int width)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(32, 24, 32, 24);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("column"));
    column->setFixedWidth(width);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return layout;
}

QLabel* makeTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(30, QFont::Bold));
    label->setWordWrap(true);
    setTextColor(label, Palette::white());
    return label;
}

QLabel* makeSubtitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(15, QFont::Normal));
    label->setWordWrap(true);
    setTextColor(label, Palette::secondaryText());
    return label;
}

QLabel* makeFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(14, QFont::Medium));
    setTextColor(label, Palette::lightGrey());
    return label;
}

QLabel* makeErrorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Error text can come from a failed request, so any markup in it is shown as plain characters
    // instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(14, QFont::Medium));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(label, Palette::yellow());
    label->hide();
    return label;
}

QPushButton* makeLinkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(pixelFont(14, QFont::DemiBold));
    // No frame or fill in any state: only the green text, and a green outline while it has keyboard focus.
    setLook(button, Look::link);
    setTitleColor(button, Palette::green());
    return button;
}

// Styles the text but leaves the link as its maker styled it. The returned layout has no parent
// until the caller adds it to another layout.
QBoxLayout* linkLine(QLabel* text, QPushButton* link)
{
    text->setTextFormat(Qt::PlainText);
    text->setFont(pixelFont(14, QFont::Normal));
    setTextColor(text, Palette::secondaryText());
    auto* line = new QHBoxLayout;
    line->setSpacing(2);
    line->addStretch(1);
    line->addWidget(text);
    line->addWidget(link);
    line->addStretch(1);
    return line;
}

void styleCheckBox(QCheckBox* box)
{
    box->setCursor(Qt::PointingHandCursor);
    box->setFont(pixelFont(14, QFont::Normal));
    setTextColor(box, Palette::lightGrey()); // the box itself is the application's check box
}

PasswordEntry makePasswordEntry(const QString& placeholder, QWidget* parent)
{
    constexpr int side = 24;
    constexpr int edge = 10;
    auto* field = new Secure2TextFieldCell(parent);
    field->setObjectName(QStringLiteral("Password"));
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(kFieldHeight);
    // The eye is a child of the field, so it moves, hides and is destroyed with it.
    auto* eye = new SecureToggleButton(field);
    eye->setObjectName(QStringLiteral("PasswordVisibility"));
    eye->setFixedSize(side, side);
    eye->setIconSize(QSize(20, 20));
    auto* layout = new QHBoxLayout(field);
    layout->setContentsMargins(0, 0, edge, 0);
    layout->addStretch(1);
    layout->addWidget(eye, 0, Qt::AlignVCenter);
    // 24 + 10 - 4 keeps 30 pixels at the right edge free of text; adjust this along with the
    // button's size or margin.
    field->setTrailingInset(side + edge - 4);
    return {field, eye};
}

void showPasswordAsEyeSays(Secure2TextFieldCell* field, const SecureToggleButton* eye)
{
    if (!field || !eye)
        return;
    // The editor masks from the moment it exists; make it now, so the eye and the field always agree.
    field->fieldEditor();
    // A checked eye means visible, the opposite of secure, hence the negation.
    field->setCellSecure(!eye->isChecked());
    field->secureDidSet();
}

} // namespace calmora
