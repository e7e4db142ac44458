// Text1's runs through GDI (see gdi_text.h).
#include "gdi_text.h"

#include <algorithm>

namespace quillet::win32 {

namespace {

// The character map table of a TrueType or OpenType font, as GetFontData names it: the bytes
// "cmap" read as a little-endian number.
constexpr DWORD kCmapTag = 0x70616D63;
// Fails the build if the number and the four letters disagree: 'c' must be the lowest byte (0x63)
// and 'p' the highest (0x70).
static_assert((kCmapTag & 0xFF) == 'c' && (kCmapTag >> 8 & 0xFF) == 'm' && (kCmapTag >> 16 & 0xFF) == 'a' &&
              (kCmapTag >> 0x18) == 'p');

// Font tables store numbers with the high byte first: the bytes 01 2C read as 0x012C, which is
// 300. Data too short for the number reads as 0.
std::uint32_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 2 <= b.size() ? std::uint32_t(b[at]) << 8 | b[at + 1] : 0;
}
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 4 <= b.size() ? be16(b, at) << 16 | be16(b, at + 2) : 0;
}

// How much ink a font puts on the screen for a few full-width characters. Drawn into a bitmap
// of the screen's kind, as the box paints (a system may embolden in one kind and not another).
long long ink(HFONT font) {
    // A glyph larger than this bitmap is cut at its edges, in the bold and the regular drawing
    // alike.
    constexpr int kWidth = 128, kHeight = 48;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HDC paint = CreateCompatibleDC(screen);
    // -1 means that nothing could be measured, which boldNeedsSynthesis() keeps apart from 0, a
    // drawing without ink.
    long long sum = -1;
    if (bitmap && paint) {
        HGDIOBJ oldBitmap = SelectObject(paint, bitmap);
        HGDIOBJ oldFont = SelectObject(paint, font);
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(paint, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(paint, RGB(0, 0, 0));
        SetBkMode(paint, TRANSPARENT);
        TextOutW(paint, 2, 2, L"\x65E5\x672C\x8A9E", 3);
        SelectObject(paint, oldFont);
        // GetDIBits requires that the bitmap is not selected into a DC, so the old objects go back
        // before the pixels are read.
        SelectObject(paint, oldBitmap);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        // With 32 bits a pixel fills one std::uint32_t, rows need no padding, and blue is the
        // lowest byte.
        info.bmiHeader.biBitCount = 32;
        std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
        if (GetDIBits(paint, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS) == kHeight) {
            sum = 0;
            for (std::uint32_t p : pixels)
                sum += 0xFF - (p & 0xFF); // the ink of a pixel: how far its blue is from white
        }
    }
    if (paint)
        DeleteDC(paint);
    if (bitmap)
        DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return sum;
}

} // namespace

GdiText::GdiText() {
    m_dc = CreateCompatibleDC(nullptr);
    setFont(nullptr);
}

GdiText::~GdiText() {
    if (m_dc)
        DeleteDC(m_dc);
}

HGDIOBJ GdiText::fontObject() const {
    return m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(SYSTEM_FONT);
}

// The font stays the caller's: this class never deletes it, so it must outlive its use here. It is
// selected first because the metrics and the character map are both read from the DC's current
// font.
void GdiText::setFont(HFONT font) {
    m_font = font;
    SelectObject(m_dc, fontObject());
    m_metrics = {};
    GetTextMetricsW(m_dc, &m_metrics);
    readCharacterMap();
    m_synthBold = boldNeedsSynthesis();
}

bool GdiText::boldNeedsSynthesis() const {
    // The system font, a font that cannot be described and any weight below semibold count as
    // needing no help.
    LOGFONTW asked{};
    if (!m_font || !GetObjectW(m_font, sizeof asked, &asked) || asked.lfWeight < FW_SEMIBOLD)
        return false;
    // The comparison font differs from the asked one in weight alone, so a difference in ink comes
    // from the bold.
    LOGFONTW regular = asked;
    regular.lfWeight = FW_NORMAL;
    HFONT plain = CreateFontIndirectW(&regular);
    if (!plain)
        return false;
    const long long bold = ink(m_font), normal = ink(plain);
    DeleteObject(plain);
    // A face drawn bold puts clearly more ink down; the same ink means no bold was drawn.
    return bold >= 0 && normal > 0 && bold * 20 < normal * 21;
}

void GdiText::readCharacterMap() {
    // Cleared first, so a font whose map cannot be used leaves it empty and glyphOf() answers 0,
    // not a glyph number of the font before.
    m_supplementary.clear();
    const DWORD size = GetFontData(m_dc, kCmapTag, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 4 || size > (16u << 20))
        return;
    std::vector<std::uint8_t> b(size);
    if (GetFontData(m_dc, kCmapTag, 0, b.data(), size) != size)
        return;
    // The first subtable of format 12 (the whole Unicode range) under the Unicode or the
    // Windows full-repertoire encoding.
    const std::uint32_t tables = be16(b, 2);
    for (std::uint32_t t = 0; t < tables; ++t) {
        // The table starts with 4 bytes, the count in the last two; 8-byte records follow, each
        // with platform, encoding and a 4-byte offset from the table's start.
        const std::size_t record = 4 + std::size_t(t) * 8;
        const std::uint32_t platform = be16(b, record), encoding = be16(b, record + 2);
        const std::size_t offset = be32(b, record + 4);
        if (!(platform == 0 || (platform == 3 && encoding == 10)) || be16(b, offset) != 12)
            continue;
        const std::uint32_t groups = be32(b, offset + 12);
        // A group count the table has no room for rejects the subtable: with 1000 bytes and a
        // subtable at 100, (1000 - 116) / 12 allows 73 groups. The min keeps the unsigned
        // subtraction from wrapping.
        if (groups > (b.size() - std::min(b.size(), offset + 16)) / 12)
            continue;
        for (std::uint32_t g = 0; g < groups; ++g) {
            const std::size_t at = offset + 16 + std::size_t(g) * 12;
            const Group group{be32(b, at), be32(b, at + 4), be32(b, at + 8)};
            if (group.last >= 0x10000 && group.first <= group.last)
                m_supplementary.push_back(group);
        }
        // glyphOf() searches by halves and needs the groups in order of their first code point.
        std::sort(m_supplementary.begin(), m_supplementary.end(),
                  [](const Group& a, const Group& c) { return a.first < c.first; });
        return;
    }
}

WORD GdiText::glyphOf(char32_t c) const {
    // Finds the first group that starts after c; the one before it is the only candidate. With a
    // group 0x20000 to 0x20005 starting at glyph 500, 0x20003 gives 503, while 0x20006 lies past
    // its end and gives 0.
    auto it = std::upper_bound(m_supplementary.begin(), m_supplementary.end(), c,
                               [](char32_t v, const Group& g) { return v < g.first; });
    if (it == m_supplementary.begin())
        return 0;
    --it;
    if (c > it->last)
        return 0;
    const std::uint32_t glyph = it->glyph + (c - it->first);
    return glyph <= 0xFFFF ? WORD(glyph) : 0;
}

int GdiText::width(const char16_t* units, std::size_t n) const {
    SIZE size{};
    if (isPair(units, n)) {
        WORD glyph = glyphOf(codePoint(units));
        GetTextExtentPointI(m_dc, &glyph, 1, &size);
        return int(size.cx);
    }
    GetTextExtentPoint32W(m_dc, reinterpret_cast<const wchar_t*>(units), int(n), &size);
    return int(size.cx);
}

void GdiText::extents(const char16_t* units, std::size_t n, int* after) const {
    if (isPair(units, n)) {
        // Both halves report the full width, so a position between them falls at the character's
        // end: a 16-pixel glyph gives 16, 16.
        after[0] = after[1] = width(units, n);
        return;
    }
    SIZE size{};
    // Without a pointer for the fitting count the limit of 0 is ignored, and the running width
    // after each unit is written; after needs room for n values.
    GetTextExtentExPointW(m_dc, reinterpret_cast<const wchar_t*>(units), int(n), 0, nullptr, after, &size);
}

void GdiText::draw(HDC dc, int x, int y, const RECT& box, const char16_t* units, std::size_t n) const {
    WORD glyph = 0;
    const bool pair = isPair(units, n);
    if (pair)
        glyph = glyphOf(codePoint(units));
    auto run = [&](int at, UINT options) {
        if (pair)
            ExtTextOutW(dc, at, y, options | ETO_GLYPH_INDEX, &box, reinterpret_cast<LPCWSTR>(&glyph), 1, nullptr);
        else
            ExtTextOutW(dc, at, y, options, &box, reinterpret_cast<const wchar_t*>(units), UINT(n), nullptr);
    };
    // Only the first pass fills the box. The second must leave the background alone or it would
    // wipe out the first, and it is clipped so that the extra pixel stays inside the box.
    run(x, ETO_OPAQUE);
    if (m_synthBold) {
        const int mode = SetBkMode(dc, TRANSPARENT);
        run(x + 1, ETO_CLIPPED);
        SetBkMode(dc, mode);
    }
}

} // namespace quillet::win32
