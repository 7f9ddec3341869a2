#include "app/style/InterfaceFont.h"
#include "app/style/MainOrFirstWindow.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include "support/qt/QtTestEnvironment.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace calmora {
namespace {

TEST(InterfaceFont, IsTheInstalledFaceThatDrawsLatinAndSimplifiedChinese)
{
    const QFont font = interfaceFont();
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

    QLabel lines(QStringLiteral("a < b\nnext"));
    applyStandardKerningAndLineHeight(&lines);
    EXPECT_NEAR(lines.font().letterSpacing(), 1.12, 1.0 / 64);
    EXPECT_EQ(lines.text(), QStringLiteral("<div style=\"line-height:118%\">a &lt; b<br>next</div>"));
}

TEST(TextStyle, TitleColourAppliesToEveryState)
{
    QPushButton button(QStringLiteral("Share"));
    setTitleColor(&button, Qt::white);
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
    setBackgroundColor(&view, QColor(0x0C, 0xAF, 0x60), 12);
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(0x0C, 0xAF, 0x60));
    EXPECT_EQ(image.pixelColor(20, 0), QColor(0x0C, 0xAF, 0x60)); // the middle of an edge is square
    EXPECT_NE(image.pixelColor(0, 0), QColor(0x0C, 0xAF, 0x60));  // a corner is cut
}

TEST(MainOrFirstWindow, PrefersTheMainWindowAndIgnoresMenus)
{
    EXPECT_EQ(mainOrFirstWindow(), nullptr);
    {
        QMenu menu;
        EXPECT_EQ(mainOrFirstWindow(), nullptr);
        QWidget other;
        QMainWindow main;
        EXPECT_EQ(mainOrFirstWindow(), &main);
    }
    QWidget only;
    EXPECT_EQ(mainOrFirstWindow(), &only);
}

} // namespace
} // namespace calmora
