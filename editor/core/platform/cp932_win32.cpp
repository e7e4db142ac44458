// Code page 932 through the system's converter (Windows): MultiByteToWideChar with
// MB_ERR_INVALID_CHARS, WideCharToMultiByte with WC_NO_BEST_FIT_CHARS and the used-default check,
// so that nothing is ever replaced. The system reports only that a run failed, not where; the
// failing character is then found by converting the run character by character (only on the way
// to refusing the file or the text, so its cost does not matter).
//
// Reading also offers the core a table of what every byte and byte pair reads to alone, asked of
// the same converter once per process (decodeEveryPair): the core then reads files by it, with
// the same characters and the same first refusal, without the system's per-call cost.
#include "core/platform/cp932_platform.h"

#include "core/cp932.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace quillet::cp932::platform {

namespace {

constexpr UINT kCodePage = 932;
// The system's conversions take int lengths; runs stay far below them.
constexpr std::size_t kMaxRun = std::size_t(1) << 26;

bool decodeWhole(std::string_view bytes, std::u16string& out) {
    if (bytes.empty())
        return true;
    const int inLength = static_cast<int>(bytes.size());
    const std::size_t start = out.size();
    // Never more UTF-16 units than bytes.
    out.resize(start + bytes.size());
    const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), inLength,
                                      reinterpret_cast<wchar_t*>(out.data() + start), inLength);
    if (n <= 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<std::size_t>(n));
    return true;
}

bool encodeWhole(std::u16string_view text, std::string& out) {
    if (text.empty())
        return true;
    const int inLength = static_cast<int>(text.size());
    const std::size_t start = out.size();
    const std::size_t room = text.size() * 2;
    out.resize(start + room);
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(text.data()),
                                      inLength, out.data() + start, static_cast<int>(room), nullptr, &usedDefault);
    if (n <= 0 || usedDefault) {
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<std::size_t>(n));
    return true;
}

} // namespace

bool decodeRun(std::string_view bytes, std::u16string& out, std::size_t& badOffset) {
    // Most files go in one call: the system reads everything in them (the five single bytes
    // included, on the versions that have them).
    if (bytes.size() <= kMaxRun && decodeWhole(bytes, out))
        return true;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t segmentStart = 0;
    // Converts [segmentStart, end) in one call; where the system refuses it, converts what comes
    // before the first refused character and reports that character.
    auto convert = [&](std::size_t end) {
        if (decodeWhole(bytes.substr(segmentStart, end - segmentStart), out))
            return true;
        std::u16string probe;
        std::size_t j = segmentStart;
        while (j < end) {
            const std::size_t width = isLeadByte(p[j]) ? 2 : 1;
            if (j + width > end || !decodeWhole(bytes.substr(j, width), probe))
                break;
            j += width;
        }
        decodeWhole(bytes.substr(segmentStart, j - segmentStart), out);
        badOffset = j;
        return false;
    };
    // One walk by character (a lead byte takes the next byte with it) cuts the bytes at the five
    // single bytes, which not every version of the system reads, and at kMaxRun.
    std::size_t i = 0;
    while (i < n) {
        if (isLeadByte(p[i])) {
            i += 2;
        } else if (singleByteCharacter(p[i]) != 0) {
            if (!convert(i))
                return false;
            badOffset = i;
            return false;
        } else {
            ++i;
        }
        if (i - segmentStart >= kMaxRun && i < n) {
            if (!convert(i))
                return false;
            segmentStart = i;
        }
    }
    return convert(n);
}

bool encodeRun(std::u16string_view text, std::string& out, std::size_t& badIndex) {
    // Runs of at most kMaxRun units, never cut between the halves of a surrogate pair.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + kMaxRun);
        if (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
            --end;
        const std::u16string_view run = text.substr(start, end - start);
        if (!encodeWhole(run, out)) {
            std::string probe;
            for (std::size_t i = 0; i < run.size();) {
                const char16_t c = run[i];
                const bool pair =
                    c >= 0xD800 && c <= 0xDBFF && i + 1 < run.size() && run[i + 1] >= 0xDC00 && run[i + 1] <= 0xDFFF;
                const std::size_t width = pair ? 2 : 1;
                if (!encodeWhole(run.substr(i, width), probe)) {
                    badIndex = start + i;
                    return false;
                }
                i += width;
            }
            badIndex = start; // the system refused the whole but no single character: report the start
            return false;
        }
        start = end;
    }
    return true;
}

// Writing goes run by run: the system's writer is as fast as a table would be.
bool encodeEveryUnit(UnitBytes*) {
    return false;
}

namespace {

// The one character `bytes` read to alone, or kNoCharacter when refused; false when the answer
// fits no table (more than one UTF-16 unit).
bool readAlone(const char* bytes, int length, char32_t& c) {
    wchar_t out[4];
    const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, length, out, 4);
    if (n <= 0) {
        c = kNoCharacter;
        return true;
    }
    if (n != 1)
        return false;
    c = char16_t(out[0]);
    return true;
}

} // namespace

// The system's reader has no context: a lead byte takes the byte after it, every other byte
// stands alone, and what a byte or pair reads to never depends on its neighbours. So its answer
// for each alone is the whole of it; about 16,000 calls, once per process. That is checked at the
// end: everything that reads, one after another in one call, must give the same characters, or
// there is no table.
bool decodeEveryPair(char32_t* singles, char32_t* pairs) {
    std::string all;
    std::wstring expected;
    for (unsigned b = 0; b < 0x100; ++b) {
        if (isLeadByte(static_cast<unsigned char>(b))) {
            singles[b] = kNoCharacter;
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const char pair[2] = {static_cast<char>(b), static_cast<char>(trail)};
                char32_t& c = pairs[b << 8 | trail];
                if (!readAlone(pair, 2, c))
                    return false;
                if (c != kNoCharacter)
                    all.append(pair, 2), expected += wchar_t(c);
            }
        } else {
            const char single = static_cast<char>(b);
            if (!readAlone(&single, 1, singles[b]))
                return false;
            if (singles[b] != kNoCharacter)
                all += single, expected += wchar_t(singles[b]);
        }
    }
    std::wstring together(all.size(), L'\0');
    const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, all.data(), int(all.size()), together.data(),
                                      int(together.size()));
    return n > 0 && together.substr(0, std::size_t(n)) == expected;
}

} // namespace quillet::cp932::platform
