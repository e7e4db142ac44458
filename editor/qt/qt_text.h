// The Qt front end's edge to the core: QString and std::u16string are both UTF-16, so each way
// is a copy of the units; picture names of the title data become Qt resource paths.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quillet {

inline QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string toU16(const QString& text) {
    return text.toStdU16String();
}

// The pictures of editor/catalogues/pictures, compiled in as Qt resources.
inline QString pictureResource(const std::string& name) {
    return QStringLiteral(":/quillet/pictures/") + QString::fromStdString(name);
}

} // namespace quillet
