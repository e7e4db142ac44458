// The font of the document and of the pickers' fields, as core/form_layout.h designs it: the
// family and its stand-in, which font matching would not find from the family's name.
#pragma once

#include "core/form_layout.h"
#include "qt_text.h"

#include <QFont>
#include <QStringList>

namespace quillet {

inline QFont scriptFont() {
    QFont font;
    font.setFamilies({toQString(kScriptFontFamily), toQString(kScriptFontStandIn)});
    font.setPointSize(kScriptFontPoints);
    font.setBold(kScriptFontBold);
    return font;
}

} // namespace quillet
