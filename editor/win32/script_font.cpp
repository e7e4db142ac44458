// Font choice for the Windows front end (see script_font.h).
#include "script_font.h"

namespace quillet::win32 {

namespace {

// The preferred family under its Japanese and its Latin name, then faces with the same role
// that other systems carry (the last one is what Linux systems with Wine usually have).
const wchar_t* const kFamilies[] = {
    L"ＭＳ Ｐゴシック", L"MS PGothic", L"Yu Gothic UI", L"Meiryo UI", L"MS UI Gothic", L"IPAPGothic",
};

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
    font.lfHeight = -MulDiv(points, dpi, 72);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, scriptFontFamily(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

} // namespace

const wchar_t* scriptFontFamily() {
    static const wchar_t* family = [] {
        HDC dc = GetDC(nullptr);
        const wchar_t* chosen = kFamilies[0];
        for (const wchar_t* candidate : kFamilies) {
            if (installed(dc, candidate)) {
                chosen = candidate;
                break;
            }
        }
        ReleaseDC(nullptr, dc);
        return chosen;
    }();
    return family;
}

HFONT createScriptFont(int dpi) {
    return create(dpi, 12, FW_BOLD);
}

HFONT createButtonFont(int dpi) {
    return create(dpi, 9, FW_NORMAL);
}

} // namespace quillet::win32
