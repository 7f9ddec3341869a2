/*
 * Checks the styling helpers on real widgets. Most tests set a font, colour, layer or look, let
 * the widget polish itself or handle its events, then read back its properties or the pixels of a
 * grab, which needs no visible window. What the application style paints is tested in a fixture
 * that installs that style before each of its tests. The pixel checks sample spots that follow
 * from the geometry and fonts set in the same test, so a changed size or radius means new sample
 * points.
 */
#include "app/style/AppStyle.h"
#include "app/style/InterfaceFont.h"
#include "app/style/MainOrFirstWindow.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include "support/qt/QtTestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace calmora {
namespace {

TEST(InterfaceFont, IsTheInstalledFaceThatDrawsLatinAndSimplifiedChinese)
{
    const QFont font = interfaceFont();
    // QFontInfo names the face that was really matched, while the font's own family() would only
    // repeat the name asked for.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFontUcs4(U'A'));
    EXPECT_TRUE(metrics.inFontUcs4(U'\u4e13')); // 专
}

TEST(TextStyle, KerningKeepsOnlyThePlainTextAndSetsTheLetterSpacing)
{
    QLabel label(QStringLiteral("<b>Focus</b> time"));
    setKerning(&label, 0.2);
    EXPECT_EQ(label.text(), QStringLiteral("Focus time"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_NEAR(label.font().letterSpacing(), 0.2, 1.0 / 64); // fonts keep spacing in 1/64 steps
    EXPECT_EQ(label.font().letterSpacingType(), QFont::AbsoluteSpacing);

    // The line height is set by wrapping the text in HTML, so plain text has to be escaped on the
    // way: a bare "<" could open a tag, and a bare newline would collapse into a space.
    QLabel lines(QStringLiteral("a < b\nnext"));
    applyStandardKerningAndLineHeight(&lines);
    EXPECT_NEAR(lines.font().letterSpacing(), 1.12, 1.0 / 64);
    EXPECT_EQ(lines.text(), QStringLiteral("<div style=\"line-height:118%\">a &lt; b<br>next</div>"));
}

TEST(TextStyle, TitleColourAppliesToEveryState)
{
    QPushButton button(QStringLiteral("Share"));
    setTitleColor(&button, Qt::white);
    // A palette holds a separate colour for each group. A title set for the active group alone
    // would change as soon as the window lost focus or the button was disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(button.palette().color(group, QPalette::ButtonText), QColor(Qt::white));
}

TEST(ViewLayer, RadiusZeroOrMoreRoundsAndClipsANegativeOneKeepsBoth)
{
    QWidget view;
    view.resize(40, 40);
    setBackgroundColor(&view, Qt::red, 0);
    ViewLayer* layer = ViewLayer::find(&view);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->cornerRadius(), 0);
    EXPECT_TRUE(layer->masksToBounds());

    setBackgroundColor(&view, Qt::blue, 10);
    // A negative radius changes the colour alone, so the radius of 10 and the clipping set by the
    // call before must both survive it.
    setBackgroundColor(&view, Qt::green, -1);
    EXPECT_EQ(layer->backgroundColor(), QColor(Qt::green));
    EXPECT_EQ(layer->cornerRadius(), 10);
    EXPECT_TRUE(layer->masksToBounds());
    EXPECT_EQ(ViewLayer::of(&view), layer);

    QWidget square;
    setBackgroundColor(&square, Qt::red, -1);
    EXPECT_EQ(ViewLayer::find(&square)->cornerRadius(), 0);
    EXPECT_FALSE(ViewLayer::find(&square)->masksToBounds());
}

TEST(ViewLayer, PaintsTheRoundedBackgroundBehindTheWidget)
{
    QWidget view;
    view.resize(40, 40);
    setBackgroundColor(&view, Palette::green(), 12);
    const QImage image = view.grab().toImage();
    // With radius 12 the arc's centre is (12, 12). The middle of pixel (0, 0) is about 16.3 away
    // from it and so outside the arc, while the top edge is straight from x = 12 to 28.
    EXPECT_EQ(image.pixelColor(20, 20), Palette::green());
    EXPECT_EQ(image.pixelColor(20, 0), Palette::green()); // the middle of an edge is square
    EXPECT_NE(image.pixelColor(0, 0), Palette::green());  // a corner is cut
}

struct ClipCase {
    const char* name;
    QRect child;
    bool masksToBounds;
    bool clipped;
};

class ViewLayerClipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ViewLayerClipping, ClipsChildrenOnlyWhereTheyReachPastARoundedCorner)
{
    const ClipCase& example = GetParam();
    QWidget card;
    card.resize(100, 60);
    auto* child = new QWidget(&card);
    child->setGeometry(example.child);
    // The child exists before the layer does, so the layer has to take account of children it did
    // not see being added.
    ViewLayer* layer = ViewLayer::of(&card);
    layer->setCornerRadius(12);
    layer->setMasksToBounds(example.masksToBounds);
    card.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->clipsChildren(), example.clipped);

    // Moving the child out of the corners takes the clipping away again.
    child->setGeometry(40, 20, 20, 20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer->clipsChildren());
}

// The card is 100 by 60 with radius 12, so a child inset by d has its corner (12 - d) * 1.414 from
// the arc's centre. Inset 2 gives 14.1, past the arc, and must be clipped; inset 4 gives 11.3,
// inside it, and need not be. The bottom-edge child spans x = 30 to 70, clear of the arcs, which
// end at 12 and begin again at 88.
INSTANTIATE_TEST_SUITE_P(Cases, ViewLayerClipping,
                         ::testing::Values(ClipCase{"FillsTheCard", QRect(0, 0, 100, 60), true, true},
                                           ClipCase{"TwoPixelsInside", QRect(2, 2, 96, 56), true, true},
                                           ClipCase{"InsideTheArcs", QRect(4, 4, 92, 52), true, false},
                                           ClipCase{"OnlyTheBottomEdge", QRect(30, 50, 40, 10), true, false},
                                           ClipCase{"OneCornerOnly", QRect(90, 50, 10, 10), true, true},
                                           ClipCase{"NotMasked", QRect(0, 0, 100, 60), false, false}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ViewLayer, CornersBlendIntoWhatLiesBehindAndAnEffectOfItsOwnStays)
{
    QWidget window;
    window.resize(80, 80);
    window.setAutoFillBackground(true);
    QPalette blue = window.palette();
    blue.setColor(QPalette::Window, Qt::blue);
    window.setPalette(blue);
    auto* card = new QWidget(&window);
    card->setGeometry(20, 20, 40, 40);
    auto* photo = new QWidget(card); // a child that fills the card, corners included
    photo->setGeometry(card->rect());
    // A plain child paints no background unless told to. Without this the corner would show the
    // window's blue even if the layer clipped nothing, and the test would prove nothing.
    photo->setAutoFillBackground(true);
    QPalette red = photo->palette();
    red.setColor(QPalette::Window, Qt::red);
    photo->setPalette(red);
    setBackgroundColor(card, Qt::red, 12);
    QCoreApplication::processEvents();

    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue)) << "the corner is cut";
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::red));
    // Along the corner's diagonal the edge is blended, not stepped as a one-bit mask would leave it.
    bool blended = false;
    // The arc crosses the diagonal 12 - 12 / 1.414, about 3.5 pixels in, so the pixel at step 3 is
    // partly covered and should hold both red and blue. Twelve steps span the whole corner square.
    for (int step = 0; step < 12; ++step) {
        const QColor pixel = image.pixelColor(20 + step, 20 + step);
        blended = blended || (pixel.red() > 0 && pixel.blue() > 0);
    }
    EXPECT_TRUE(blended);
    EXPECT_TRUE(card->mask().isEmpty());

    auto* fade = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(fade);
    // A widget has one graphics effect, and setting another deletes the one before. Changing the
    // radius must therefore not install an effect over the fade, or the caller's pointer would
    // dangle.
    ViewLayer::find(card)->setCornerRadius(10);
    EXPECT_EQ(card->graphicsEffect(), fade);
}

class AppStyleTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so applying the style has to work repeatedly within
    // one process.
    void SetUp() override { applyAppStyle(); }

    // How many pixels of the widget are (nearly) the colour.
    static int pixelsOf(QWidget& widget, const QColor& colour)
    {
        widget.ensurePolished();
        widget.adjustSize();
        const QImage image = widget.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A channel may be off by up to 23, which lets in slight blending but leaves out
                // most of a letter's soft edge.
                if (std::abs(pixel.red() - colour.red()) < 24 &&
                    std::abs(pixel.green() - colour.green()) < 24 &&
                    std::abs(pixel.blue() - colour.blue()) < 24)
                    ++count;
            }
        }
        return count;
    }
};

TEST_F(AppStyleTest, TitleColourWorksOnEveryKindOfButton)
{
    QPushButton push(QStringLiteral("HHHH"));
    QPushButton flat(QStringLiteral("HHHH"));
    flat.setFlat(true);
    QToolButton tool;
    tool.setText(QStringLiteral("HHHH"));
    tool.setAutoRaise(true);
    QCheckBox check(QStringLiteral("HHHH"));
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&push, &flat, &tool, &check}) {
        setFontPixelSize(button, 28, QFont::Black);
        setTitleColor(button, Palette::yellow());
        EXPECT_GT(pixelsOf(*button, Palette::yellow()), 20) << button->metaObject()->className();
    }
}

TEST_F(AppStyleTest, MenusAndAlertsFollowTheDarkWindow)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Change Avatar"));
    menu.addAction(QStringLiteral("Log Out"));
    const QImage menuImage = menu.grab().toImage();
    EXPECT_LT(menuImage.pixelColor(menuImage.width() - 6, menuImage.height() / 2).lightness(), 64);
    EXPECT_GT(pixelsOf(menu, Palette::buttonTitle()), 20) << "light item titles";

    QMessageBox alert(QMessageBox::Information, QString(), QStringLiteral("Saved."), QMessageBox::Ok);
    const QImage alertImage = alert.grab().toImage();
    EXPECT_EQ(alertImage.pixelColor(2, 2), Palette::windowBackground());
    EXPECT_GT(pixelsOf(alert, Palette::buttonTitle()), 20) << "light text";
}

TEST_F(AppStyleTest, FramelessButtonsShowNoPanelEvenCheckedAndTheCheckBoxFillsWithTheAccent)
{
    // A checked flat button would show the style's pressed panel; the look takes it away, also when it
    // comes after the button was first shown.
    QPushButton before(QStringLiteral("HHHH"));
    QPushButton after(QStringLiteral("HHHH"));
    QPushButton plain(QStringLiteral("HHHH"));
    setLook(&before, Look::frameless);
    // One button gets the look before it is polished and one after, so setLook must also work on a
    // polished widget. The plain button is the control: unless its panel is found, the zero counts
    // of the other two mean nothing.
    for (QPushButton* button : {&before, &after, &plain}) {
        button->setFlat(true);
        button->setCheckable(true);
        button->setChecked(true);
        setTitleColor(button, Palette::yellow());
        button->ensurePolished();
    }
    setLook(&after, Look::frameless);
    EXPECT_GT(pixelsOf(plain, Palette::controlBackground()), 100) << "the style's own panel";
    EXPECT_EQ(pixelsOf(before, Palette::controlBackground()), 0);
    EXPECT_EQ(pixelsOf(after, Palette::controlBackground()), 0);
    EXPECT_GT(pixelsOf(after, Palette::yellow()), 20) << "the title keeps its colour";

    QCheckBox box(QStringLiteral("HHHH"));
    box.setChecked(true);
    EXPECT_GT(pixelsOf(box, Palette::green()), 100);
}

TEST_F(AppStyleTest, PickerIsADarkFieldWithLightDigits)
{
    // Without the look the style draws its own framed field; with it the field is the pop-up buttons' fill.
    QDateTimeEdit plain(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    QDateTimeEdit picker(plain.dateTime());
    setLook(&picker, Look::picker);
    for (QDateTimeEdit* field : {&plain, &picker}) {
        field->setDisplayFormat(QStringLiteral("yyyy-MM-dd   HH:mm"));
        field->setCalendarPopup(true);
        setFontPixelSize(field, 28, QFont::Black);
    }
    // Polishing comes before sizing because the style and font decide the size hint. The sample, 4
    // pixels in from the left at half height, reads the field's fill rather than a digit.
    const auto fillAt = [](QDateTimeEdit& field) {
        field.ensurePolished();
        field.adjustSize();
        const QImage image = field.grab().toImage();
        return image.pixelColor(4, image.height() / 2);
    };
    EXPECT_NE(fillAt(plain), Palette::controlBackground());
    EXPECT_EQ(fillAt(picker), Palette::controlBackground());
    EXPECT_GT(pixelsOf(picker, Palette::buttonTitle()), 50) << "light digits";
}

TEST_F(AppStyleTest, MenuBarOverflowArrowsAreQtsOwnPictures)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon ours = QApplication::style()->standardIcon(which);
        const QIcon qts = fusion->standardIcon(which);
        // Two null icons would have equal, empty size lists and the loop below would compare
        // nothing, so a missing picture has to stop the test here.
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.availableSizes(), qts.availableSizes());
        for (const QSize size : qts.availableSizes())
            EXPECT_EQ(ours.pixmap(size).toImage(), qts.pixmap(size).toImage()) << size.width();
    }
}

TEST(MainOrFirstWindow, PrefersTheMainWindowAndIgnoresMenus)
{
    EXPECT_EQ(mainOrFirstWindow(), nullptr);
    {
        QMenu menu;
        EXPECT_EQ(mainOrFirstWindow(), nullptr);
        QWidget other;
        QMainWindow main;
        // The plain window was created before the main one and the menu is a top-level widget too,
        // so the choice must go by type and not by age. None of them is shown: hidden windows
        // count.
        EXPECT_EQ(mainOrFirstWindow(), &main);
    }
    // The block above has destroyed its three widgets, so this is the only window left to find.
    QWidget only;
    EXPECT_EQ(mainOrFirstWindow(), &only);
}

} // namespace
} // namespace calmora
