/*
 * Builds a new QFont on each call from families in order of preference, at 11 points rather than a
 * pixel size.
 */
#include "app/style/InterfaceFont.h"

#include <QStringList>

namespace calmora {

QFont interfaceFont()
{
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                 QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
    font.setPointSize(11);
    return font;
}

} // namespace calmora
