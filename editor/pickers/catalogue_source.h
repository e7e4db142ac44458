// Where the pickers get their title data: the catalogues and the roster, plus the few names the
// editor derives from them. The only file that knows how the data is addressed.
#pragma once

#include "catalogues/catalogues.h"
#include "core/fragments.h"

namespace quillet {

inline QString poseCatalogueName(const RosterEntry& e) {
    return e.poseCatalogue;
}
inline QString eventCatalogueName(const RosterEntry& e, Edition edition) {
    return edition == Edition::Adult ? e.eventCatalogueAdult : e.eventCatalogueAllAges;
}
inline QString demoCatalogueName(Edition edition) {
    return edition == Edition::Adult ? kDemoCatalogueAdult : kDemoCatalogueAllAges;
}
inline QString rosterPicture(const RosterEntry& e) {
    return e.picture;
}
inline QString windowIconPath() {
    return kWindowIcon;
}

} // namespace quillet
