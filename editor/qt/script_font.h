// The font of the document and of the pickers' fields: 12 point bold in the Japanese
// proportional Gothic; where that family is absent, its metric-compatible stand-in is named
// explicitly, since font matching has no alias from the one to the other.
#pragma once

#include <QFont>
#include <QStringList>

namespace quillet {

inline QFont scriptFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPointSize(12);
    font.setBold(true);
    return font;
}

} // namespace quillet
