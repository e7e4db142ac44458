// Text1's measure and drawing of runs through GDI (see text_layout.h for the runs it gets).
//
// A memory DC holds the font for every measurement. Two things GDI does not do the same way on
// every system are done here:
// - a character outside the basic plane (a surrogate pair, which the layout hands over alone) is
//   looked up in the font's own character map and drawn as that one glyph, or as the font's one
//   missing-glyph box when the font lacks it, never as two boxes for its two halves;
// - when bold is asked for and the face has no bold that the system draws (a font replaced by
//   another that has only a regular weight), the bold is made by drawing each run a second time
//   one pixel to the right, as GDI emboldens faces itself; widths stay those of the font.
#pragma once

#include <windows.h>

#include "text_layout.h"

#include <cstdint>
#include <vector>

namespace quillet::win32 {

class GdiText final : public TextMeasure {
public:
    GdiText();
    ~GdiText();
    GdiText(const GdiText&) = delete;
    GdiText& operator=(const GdiText&) = delete;

    // The font every measure and draw uses (nullptr: the system font).
    void setFont(HFONT font);
    HFONT font() const { return m_font; }
    HGDIOBJ fontObject() const;
    HDC measureDC() const { return m_dc; }
    const TEXTMETRICW& metrics() const { return m_metrics; }
    // Bold drawn by overstriking: asked for, and the face as drawn has no more ink than regular.
    bool synthesisedBold() const { return m_synthBold; }

    int width(const char16_t* units, std::size_t n) const override;
    void extents(const char16_t* units, std::size_t n, int* after) const override;

    // One run drawn at x, y over its box (the box filled with the DC's background colour).
    void draw(HDC dc, int x, int y, const RECT& box, const char16_t* units, std::size_t n) const;

    // The font's glyph for a character outside the basic plane; 0 (the missing-glyph box) when
    // the font lacks it.
    WORD glyphOf(char32_t c) const;

private:
    struct Group {
        std::uint32_t first, last, glyph;
    };
    void readCharacterMap();
    bool boldNeedsSynthesis() const;
    static bool isPair(const char16_t* units, std::size_t n) {
        return n == 2 && isHighSurrogate(units[0]) && isLowSurrogate(units[1]);
    }
    static char32_t codePoint(const char16_t* units) {
        return 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
    }

    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    TEXTMETRICW m_metrics{};
    bool m_synthBold = false;
    std::vector<Group> m_supplementary; // the font's map of code points beyond the basic plane
};

} // namespace quillet::win32
