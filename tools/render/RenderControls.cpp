// Draws every control of the desktop program to PNG files, once in English and once in Chinese:
// OUT/en/NAME.png and OUT/zh_CN/NAME.png, plus OUT/LANGUAGE/all.png with all of them on one sheet.
#include "app/controls/BtOutlineView.h"
#include "app/controls/CircleView.h"
#include "app/controls/GreenButton.h"
#include "app/controls/NSClickRowTableView.h"
#include "app/controls/PopupBox.h"
#include "app/controls/ScheduleItemBox.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/SecureTextField.h"
#include "app/controls/SecureToggleButton.h"
#include "app/controls/SelectLanguageViewController.h"
#include "app/controls/StringAugmentedTextField.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/controls/StyleSegmentedControl.h"
#include "app/controls/StyleTextField.h"
#include "app/controls/WebsiteButton.h"
#include "app/navigation/EmptyViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/InterfaceFont.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/Translations.h"
#include "app/style/ViewLayer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace calmora {
namespace {

// Pairs an output file name with a factory for each control sample. The macro gives the class its
// own tr() without it being a QObject, and leaves the access private, so the public label after it
// is needed. blocklistRows() calls the same tr(), which keeps its texts in one translation context
// with the samples.
class RenderControls {
    Q_DECLARE_TR_FUNCTIONS(RenderControls)

public:
    // The name becomes the stem of the PNG file, so it must be unique in the list and valid in a
    // path. make returns a new widget without a parent; the caller takes it over, as render() does
    // through its layout.
    struct Sample {
        QString name;
        std::function<QWidget*()> make;
    };
    // The texts are looked up when make runs, not when the list is built, so the translations must
    // be installed before make is called.
    static std::vector<Sample> samples();
};

// The label has no parent, so it leaks unless the caller adds it to a layout whose widget is
// destroyed later. Font and palette are changed on copies and set back, which leaves the
// application's defaults alone for the other samples.
QLabel* whiteLabel(const QString& text, int pixelSize = 14)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::white());
    label->setPalette(colours);
    return label;
}

// A row of widgets side by side.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    // The layout makes this holder the parent of each widget added, so deleting the holder frees
    // the whole row.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return holder;
}

// Returns the pointer it was given, so a sample can be built and sized inside one expression. The
// fixed size also keeps the panel's layout in render() from stretching it.
QWidget* sized(QWidget* widget, int width, int height)
{
    widget->setFixedSize(width, height);
    return widget;
}

// The parent owns the model. Both callers pass the view that shows it, because a view does not
// take ownership in setModel().
QStandardItemModel* blocklistRows(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (const QString& name :
         {RenderControls::tr("Work"), RenderControls::tr("Social media"), RenderControls::tr("News")})
        model->appendRow(new QStandardItem(name));
    // Only the second row gets a child. The outline shows it as a nested line, while the table
    // lists just the three top rows.
    model->item(1)->appendRow(new QStandardItem(QStringLiteral("example.com")));
    return model;
}

std::vector<RenderControls::Sample> RenderControls::samples()
{
    // The order here is also the order from top to bottom on the combined sheet.
    return {
        {QStringLiteral("GreenButton"),
         [] {
             auto* disabled = new GreenButton(tr("Share"));
             disabled->setEnabled(false);
             return row({new GreenButton(tr("Start focus")), disabled});
         }},
        {QStringLiteral("PopupBox"),
         [] {
             auto* box = new PopupBox;
             auto* layout = new QVBoxLayout(box);
             layout->setContentsMargins(12, 8, 12, 14);
             layout->addWidget(whiteLabel(tr("Tip: schedule a session to start it on its own.")));
             return sized(box, 360, 56);
         }},
        {QStringLiteral("ScheduleItemBox"),
         [] {
             auto* box = new ScheduleItemBox;
             setBackgroundColor(box, Palette::cardBackground(), 12);
             auto* layout = new QVBoxLayout(box);
             layout->addWidget(whiteLabel(tr("Deep work"), 16));
             layout->addWidget(whiteLabel(tr("9:00 AM - 11:30 AM"), 12));
             return sized(box, 240, 72);
         }},
        {QStringLiteral("WebsiteButton"),
         [] {
             auto* on = new WebsiteButton(WebsiteButtonType::category, 0);
             on->setChecked(true);
             on->configure(tr("Social media"));
             auto* off = new WebsiteButton(WebsiteButtonType::website, 1);
             off->configure(QStringLiteral("example.com"));
             return row({on, off});
         }},
        {QStringLiteral("SelectLanguageViewController"),
         [] {
             return sized(new SelectLanguageViewController, 120, 70);
         }},
        {QStringLiteral("CircleView"),
         [] {
             auto* ring = new CircleView;
             ring->animateToPercent(0.65);
             // Moves the animation to its last moment, so that the picture shows the ring at 65
             // percent. render() handles events just once before it grabs, which could otherwise
             // catch an early frame.
             ring->arcAnimation()->setCurrentTime(ring->arcAnimation()->duration());
             auto* dots = new QWidget;
             auto* layout = new QVBoxLayout(dots);
             for (const QColor& colour : {Palette::green(), Palette::yellow(), Palette::secondaryText()}) {
                 auto* dot = new PerformanceDot;
                 dot->color = colour;
                 layout->addWidget(sized(dot, 12, 12));
             }
             return row({sized(ring, 200, 160), dots});
         }},
        {QStringLiteral("StyleTextField"),
         [] {
             // Left without text on purpose: the placeholder is drawn only while a field is empty,
             // and the second field shows the filled look.
             auto* empty = new StyleTextField;
             empty->setPlaceholderText(tr("Email address"));
             auto* filled = new StyleTextField;
             filled->setText(QStringLiteral("ada@example.com"));
             return row({sized(empty, 260, 44), sized(filled, 260, 44)});
         }},
        {QStringLiteral("SecureEntry"),
         [] {
             auto* password = new Secure2TextFieldCell;
             password->setPlaceholderText(tr("Password"));
             password->setAccessibilityValue(QStringLiteral("Secret-123"));
             auto* plain = new Secure2TextFieldCell;
             plain->setAccessibilityValue(QStringLiteral("Secret-123"));
             // The flag changes first, then secureDidSet() is called by hand to follow it, so this
             // field is pictured in the opposite state to the one before it.
             plain->setCellSecure(false);
             plain->secureDidSet();
             auto* eyeOff = new SecureToggleButton;
             auto* eyeOn = new SecureToggleButton;
             eyeOn->setState(true);
             auto* other = new SecureTextField;
             other->setText(QStringLiteral("hunter2"));
             return row(
                 {sized(password, 200, 44), eyeOff, sized(plain, 200, 44), eyeOn, sized(other, 160, 44)});
         }},
        {QStringLiteral("StyleSegmentedControl"),
         [] {
             auto* control = new StyleSegmentedControl;
             // The count comes first, since the loop below addresses segments 0 to 2 by index.
             control->setSegmentCount(3);
             const QStringList labels{tr("Day"), tr("Week"), tr("Month")};
             for (int i = 0; i < 3; ++i) {
                 control->setLabel(i, labels[i]);
                 control->setWidth(i, 56);
             }
             control->setSelectedSegment(1);
             setBackgroundColor(control, Palette::controlBackground(), 6);
             // Asked for last, once the count, labels and widths are in, so that the hint can take
             // them into account.
             control->setFixedSize(control->sizeHint());
             return control;
         }},
        {QStringLiteral("StylePopupButtonCell"),
         [] {
             auto* popup = new StylePopupButtonCell;
             popup->addItems({tr("Work"), tr("Social media")});
             return sized(popup, 200, 36);
         }},
        {QStringLiteral("NSClickRowTableView"),
         [] {
             auto* table = new NSClickRowTableView;
             table->setModel(blocklistRows(table));
             table->horizontalHeader()->hide();
             table->verticalHeader()->hide();
             table->horizontalHeader()->setStretchLastSection(true);
             // Needs the model from above: without rows there would be nothing to select, and the
             // picture would miss the selected look.
             table->selectRow(0);
             table->setFrameShape(QFrame::NoFrame);
             return sized(table, 240, 100);
         }},
        {QStringLiteral("BtOutlineView"),
         [] {
             auto* outline = new BtOutlineView;
             outline->setModel(blocklistRows(outline));
             outline->setHeaderHidden(true);
             // Must follow setModel(), because it opens the items present at the time of the call;
             // otherwise the nested row would stay folded away.
             outline->expandAll();
             outline->setFrameShape(QFrame::NoFrame);
             return sized(outline, 240, 110);
         }},
        {QStringLiteral("TextStyles"),
         [] {
             auto* kerned = whiteLabel(tr("Focus time this week"), 16);
             applyStandardKerning(kerned);
             auto* lines = whiteLabel(tr("You focused longer than\n80% of people"), 16);
             applyStandardKerningAndLineHeight(lines);
             auto* augmented = new StringAugmentedTextField(tr("Games"));
             augmented->augmentedString = QStringLiteral("Games");
             // This field is not made by whiteLabel(), so it borrows the palette of a label that
             // was, and all three texts come out in the same colour.
             augmented->setPalette(kerned->palette());
             return row({kerned, lines, augmented});
         }},
        {QStringLiteral("EmptyViewController"),
         [] {
             auto* page = new EmptyViewController;
             page->loadViewIfNeeded();
             return sized(page, 200, 80);
         }},
    };
}

// The widget on the window background, with a margin, as one image.
QImage render(QWidget* content)
{
    // Lives on the stack and becomes the content's parent through the layout, so the sample is
    // deleted when this function returns. Each call therefore needs a fresh widget from make.
    QWidget panel;
    // Lets show() polish and lay out the widgets as usual without a window appearing on a desktop.
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette colours = panel.palette();
    colours.setColor(QPalette::Window, Palette::windowBackground());
    panel.setPalette(colours);
    panel.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(content);
    panel.show();
    // Shrinks the panel to its content plus 20 pixels on each side: a sample fixed at 360 by 56
    // asks for 400 by 96.
    panel.adjustSize();
    // Lets layout and style events still in the queue take effect before the picture is taken.
    QCoreApplication::processEvents();
    return panel.grab().toImage();
}

// Returns the exit code for main(): 0, or 1 when a control's image could not be written. One
// failed image is reported and counted, and the rest are still drawn.
int renderAll(const QString& folder)
{
    int failures = 0;
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China)}) {
        // Comes before the samples are made, since their widgets keep the text they were given at
        // creation.
        installTranslations(locale);
        const QString language = translationLanguage(locale);
        // Creates missing parent folders too, and succeeds when the folder is already there from
        // an earlier run.
        QDir(folder).mkpath(language);
        std::vector<QImage> images;
        for (const RenderControls::Sample& sample : RenderControls::samples()) {
            const QImage image = render(sample.make());
            const QString path = folder + QLatin1Char('/') + language + QLatin1Char('/') + sample.name +
                                 QStringLiteral(".png");
            if (!image.save(path)) {
                std::cerr << "calmora-render: cannot write " << path.toStdString() << std::endl;
                ++failures;
            }
            images.push_back(image);
        }
        // Everything on one sheet, one control under the other.
        int width = 0, height = 0;
        // The sheet is as wide as the widest image and as high as all of them together: images of
        // 400 by 96 and 280 by 112 need 400 by 208.
        for (const QImage& image : images) {
            width = std::max(width, image.width());
            height += image.height();
        }
        QImage sheet(width, height, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and narrower images do not cover the full width. In
        // the example above, 120 pixels to the right of the second image show this fill.
        sheet.fill(Palette::windowBackground());
        QPainter painter(&sheet);
        int y = 0;
        for (const QImage& image : images) {
            painter.drawImage(0, y, image);
            y += image.height();
        }
        // The painter has to let go of the image before it is saved.
        painter.end();
        sheet.save(folder + QLatin1Char('/') + language + QStringLiteral("/all.png"));
    }
    std::cout << "calmora-render: wrote " << folder.toStdString() << "/{en,zh_CN}/*.png" << std::endl;
    return failures == 0 ? 0 : 1;
}

} // namespace
} // namespace calmora

int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, which is when Qt loads its platform
    // plugin. A value already set by the caller wins, so the tool can still run on another
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    calmora::applyAppStyle();
    // Widgets made from here on start with this font; whiteLabel() changes only its pixel size.
    QApplication::setFont(calmora::interfaceFont());
    // Read after QApplication has removed the options it knows from argc and argv, so the first
    // argument left is the folder.
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CALMORA_RENDER_DEFAULT_DIR);
    return calmora::renderAll(folder);
}
