// Font choice for the Windows front end (see script_font.h).
#include "script_font.h"

#include "core/form_layout.h"
#include "wide.h"

#include <string>
#include <vector>

namespace quillet::win32 {

namespace {

// The preferred family, then its alternatives, then the stand-in (what Linux systems with Wine
// usually have), as core/form_layout.h lists them.
const std::vector<std::wstring>& families() {
    // Built once, on the first call, and kept for the life of the program: scriptFontFamily hands
    // out a pointer into one of these strings, so the list must not be rebuilt or changed later.
    static const std::vector<std::wstring> list = [] {
        std::vector<std::wstring> names{wide(kScriptFontFamily)};
        for (std::u16string_view alternative : kScriptFontAlternatives)
            names.push_back(wide(alternative));
        names.push_back(wide(kScriptFontStandIn));
        return names;
    }();
    return list;
}

// Being called at all proves that the family exists, so the flag is set and the returned 0 stops
// the enumeration after the first hit.
int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool installed(HDC dc, const wchar_t* family) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &query, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

HFONT create(int dpi, int points, int weight) {
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading. 12 points at 96
    // dpi give -MulDiv(12, 96, 72) = -16.
    font.lfHeight = -MulDiv(points, dpi, 72);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, scriptFontFamily(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

} // namespace

const wchar_t* scriptFontFamily() {
    // The search runs once, at the first call. With no candidate installed the preferred name is
    // kept, and the system then picks a substitute for it.
    static const wchar_t* family = [] {
        HDC dc = GetDC(nullptr);
        const wchar_t* chosen = families().front().c_str();
        for (const std::wstring& candidate : families()) {
            if (installed(dc, candidate.c_str())) {
                chosen = candidate.c_str();
                break;
            }
        }
        ReleaseDC(nullptr, dc);
        return chosen;
    }();
    return family;
}

HFONT createScriptFont(int dpi) {
    return create(dpi, kScriptFontPoints, kScriptFontBold ? FW_BOLD : FW_NORMAL);
}

HFONT createButtonFont(int dpi) {
    return create(dpi, kButtonFontPoints, FW_NORMAL);
}

} // namespace quillet::win32
