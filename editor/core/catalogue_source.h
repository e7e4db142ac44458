// Where the pickers get their title data: the catalogues and the roster, plus the few names the
// editor derives from them. The only file that knows how the data is addressed.
#pragma once

#include "catalogues/catalogues.h"
#include "core/fragments.h"

#include <string>

namespace quillet {

inline std::string poseCatalogueName(const RosterEntry& e) {
    return e.poseCatalogue;
}
inline std::string eventCatalogueName(const RosterEntry& e, Edition edition) {
    return edition == Edition::Adult ? e.eventCatalogueAdult : e.eventCatalogueAllAges;
}
inline std::string demoCatalogueName(Edition edition) {
    return std::string(edition == Edition::Adult ? kDemoCatalogueAdult : kDemoCatalogueAllAges);
}
// File names in editor/catalogues/pictures; each front end finds its own form of them.
inline std::string rosterPicture(const RosterEntry& e) {
    return e.picture;
}
inline std::string windowIconPath() {
    return std::string(kWindowIcon);
}

} // namespace quillet
