#include "app/style/SvgImage.h"

#include "support/qt/QtTestEnvironment.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

namespace calmora {
namespace {

// The pictures are the ones QIcon draws from the same files, at every density and for sizes of other
// proportions than the picture's.
TEST(SvgImage, DrawsWhatQIconDraws)
{
    for (const QString& path :
         {QStringLiteral(":/style/check.svg"), QStringLiteral(":/style/chevron-down.svg")}) {
        const QIcon icon(path);
        for (const QSize size : {QSize(16, 16), QSize(40, 24), QSize(13, 31)}) {
            for (const qreal ratio : {1.0, 2.0}) {
                const QPixmap expected = icon.pixmap(size, ratio);
                const QPixmap drawn = svgImage(path, size, ratio);
                EXPECT_EQ(drawn.devicePixelRatio(), expected.devicePixelRatio()) << path.toStdString();
                EXPECT_EQ(drawn.toImage(), expected.toImage())
                    << path.toStdString() << " " << size.width() << "x" << size.height() << "@" << ratio;
                // Kept, and not changed by those who paint on their copy.
                QPixmap copy = svgImage(path, size, ratio);
                copy.fill(Qt::red);
                EXPECT_EQ(svgImage(path, size, ratio).toImage(), expected.toImage());
            }
        }
    }
    EXPECT_TRUE(svgImage(QStringLiteral(":/style/none.svg"), QSize(16, 16), 1).isNull());
}

} // namespace
} // namespace calmora
