// Strict code page 932 around the platform's converter (see cp932.h).
//
// Decoding hands the bytes to the platform's converter, which stops at the first character it
// cannot read; where that is one of the five single bytes the C library's table lacks, the
// character is added here and the converter goes on after it. Encoding cuts the text into runs
// at the five characters those bytes stand for, and stops at a character that only a look-alike
// could stand for; the scan skips the ranges that hold none of them at once.
//
// Where the platform can read its converter's table out (Linux), encoding goes by a table of what
// the steps above give for each character of the basic plane, built once per process: its bytes,
// or a refusal. The converter knows no context (a character's bytes never depend on its
// neighbours) and refuses every surrogate, paired or not, at its own index, so the table gives the
// same bytes and the same first refusal as the runs, many times faster. Decoding likewise goes by
// a table of what every single byte and every pair that starts with a lead byte read to alone
// (on Linux and on Windows).
#include "core/cp932.h"

#include "core/platform/cp932_platform.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__) || (defined(__GNUC__) && defined(__i386__))
#include <emmintrin.h>
#endif

namespace quillet::cp932 {

namespace {

constexpr char singleByteOf(char16_t c) {
    switch (c) {
    case 0x0080:
        return char(0x80);
    case 0xF8F0:
        return char(0xA0);
    case 0xF8F1:
        return char(0xFD);
    case 0xF8F2:
        return char(0xFE);
    case 0xF8F3:
        return char(0xFF);
    default:
        return 0;
    }
}

// Characters code page 932 lacks that the C library's table still writes, one way only, as the
// pair or byte of a look-alike ("¥" as "\", "〜" as "～", "−" as "－" ...): reading the file back
// would give another text. Windows refuses them; so does this code, on every platform.
constexpr bool isLookAlikeOnly(char16_t c) {
    switch (c) {
    case 0x00A2: // ¢
    case 0x00A3: // £
    case 0x00A5: // ¥
    case 0x00AC: // ¬
    case 0x2014: // em dash
    case 0x2016: // double vertical line
    case 0x203E: // overline
    case 0x2212: // minus sign
    case 0x301C: // wave dash
        return true;
    default:
        return false;
    }
}

// Whether a block of text holds a character the encoder must look at (one of the five or a
// look-alike), tested without a branch. Where the compiler has vector registers a few range tests
// per character (a superset of both lists) run many characters at once; elsewhere (a 32-bit x86
// build for any processor) a mark per character of the basic plane in a 64 KB table is cheaper.
constexpr std::size_t kBlock = 32;

#if defined(__SSE2__) || defined(__ARM_NEON) || defined(_M_X64)
constexpr unsigned isCandidate(char16_t c) {
    return unsigned(c == 0x80) | unsigned(char16_t(c - 0xA2) <= 0x0A) | unsigned(char16_t(c - 0x2014) <= 0x2A) |
           unsigned(c == 0x2212) | unsigned(c == 0x301C) | unsigned(char16_t(c - 0xF8F0) <= 3);
}

struct CandidateTest {
    bool any(const char16_t* p) const {
        unsigned found = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            found |= isCandidate(p[k]);
        return found != 0;
    }
};
#else
struct CandidateTest {
    std::uint8_t marks[0x10000] = {};
    CandidateTest() {
        for (unsigned c = 0; c < 0x10000; ++c)
            marks[c] = singleByteOf(char16_t(c)) != 0 || isLookAlikeOnly(char16_t(c));
    }
    bool any(const char16_t* p) const {
        unsigned found = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            found |= marks[p[k]];
        return found != 0;
    }
};
#endif

const CandidateTest& candidateTest() {
    static const CandidateTest test;
    return test;
}

// Every character of the basic plane as encode() writes it: the bytes in the order they are
// written, in the low 16 bits (in the machine's order, so that one 16-bit store writes them), the
// byte count in bits 16 and 17, and kRefused for a character that cannot be written.
class UnitTable {
public:
    static constexpr std::uint32_t kRefused = 0x80000000u;

    // nullptr when the platform has no table to read out.
    static std::unique_ptr<UnitTable> build() {
        auto units = std::make_unique<platform::UnitBytes[]>(platform::kUnits);
        if (!platform::encodeEveryUnit(units.get()))
            return nullptr;
        auto table = std::make_unique<UnitTable>();
        for (std::size_t c = 0; c < platform::kUnits; ++c) {
            platform::UnitBytes u = units[c];
            if (const char b = singleByteOf(char16_t(c)))
                u = {1, {static_cast<unsigned char>(b), 0}};
            else if (isLookAlikeOnly(char16_t(c)))
                u = {};
            std::uint16_t bytes = 0;
            std::memcpy(&bytes, u.bytes, sizeof bytes);
            table->m_entries[c] = u.count == 0 ? kRefused : bytes | std::uint32_t(u.count) << 16;
        }
        return table;
    }

    Encoded encode(std::u16string_view text) const {
        Encoded result;
        std::string& out = result.bytes;
        out.resize(text.size() * 2); // never more than two bytes a unit
        char* to = out.data();
        const char16_t* p = text.data();
        const std::size_t n = text.size();
        // Two bytes are stored for every unit and the pointer moves by the count; refusals are
        // looked for once a block, so the loop has no branch but its own.
        constexpr std::size_t kBlock = 64;
        for (std::size_t start = 0; start < n; start += kBlock) {
            const std::size_t end = std::min(n, start + kBlock);
            std::uint32_t seen = 0;
            for (std::size_t i = start; i < end; ++i) {
                const std::uint32_t e = m_entries[p[i]];
                seen |= e;
                const std::uint16_t bytes = static_cast<std::uint16_t>(e);
                std::memcpy(to, &bytes, sizeof bytes);
                to += (e >> 16) & 3;
            }
            if (seen & kRefused) {
                std::size_t i = start;
                while (!(m_entries[p[i]] & kRefused))
                    ++i;
                result.invalidIndex = static_cast<std::ptrdiff_t>(i);
                out.clear();
                return result;
            }
        }
        out.resize(static_cast<std::size_t>(to - out.data()));
        return result;
    }

private:
    std::uint32_t m_entries[platform::kUnits] = {};
};

// Built on first use, once per process (a static's initialisation is thread-safe).
const UnitTable* unitTable() {
    static const std::unique_ptr<UnitTable> table = UnitTable::build();
    return table.get();
}

// A run of bytes below 0x80 read sixteen at a time with SSE2, where the processor has it (every
// x86-64 one; a 32-bit x86 build asks the processor once): the sixteen bytes at `p` written to
// `to` as sixteen units, and how many of them come before the first byte that is not below 0x80
// (the caller keeps only those).
#if defined(__SSE2__)
inline std::size_t asciiRun16(const unsigned char* p, char16_t* to) {
#elif defined(__GNUC__) && defined(__i386__)
#define QUILLET_SSE2_BY_TARGET
__attribute__((target("sse2"), noinline)) std::size_t asciiRun16(const unsigned char* p, char16_t* to) {
#endif
#if defined(__SSE2__) || defined(QUILLET_SSE2_BY_TARGET)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(high));
}
#else
    std::size_t asciiRun16(const unsigned char*, char16_t*) {
        return 0;
    }
#endif

// Which of the sixteen bytes at `p` are lead bytes (bit k for byte k), with SSE2 where
// hasSixteenByteRuns(): bytes 0x81..0x9F and 0xE0..0xFC, compared as signed bytes after a flip
// of their top bit.
#if defined(__SSE2__)
inline unsigned leadBytes16(const unsigned char* p) {
#elif defined(QUILLET_SSE2_BY_TARGET)
    __attribute__((target("sse2"), noinline)) unsigned leadBytes16(const unsigned char* p) {
#endif
#if defined(__SSE2__) || defined(QUILLET_SSE2_BY_TARGET)
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(char(0x80)));
    const __m128i low = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x00)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x20)));
    const __m128i high = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x5F)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x7D)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, high)));
}
#else
        unsigned leadBytes16(const unsigned char*) {
            return 0;
        }
#endif

bool hasSixteenByteRuns() {
#if defined(__SSE2__)
    return true;
#elif defined(QUILLET_SSE2_BY_TARGET)
            static const bool has = __builtin_cpu_supports("sse2");
            return has;
#else
    return false;
#endif
}

// Every character decode() reads, by the byte it starts at and the byte after it: the character, or
// kRefused for a lead byte whose pair reads to nothing. A byte that is no lead byte reads alone,
// whatever follows it; a lead byte takes the next with it.
class PairTable {
public:
    static constexpr std::uint32_t kRefused = 0x80000000u;

    // nullptr when the platform has no table to read out.
    static std::unique_ptr<PairTable> build() {
        auto singles = std::make_unique<char32_t[]>(0x100);
        auto pairs = std::make_unique<char32_t[]>(0x10000);
        if (!platform::decodeEveryPair(singles.get(), pairs.get()))
            return nullptr;
        auto table = std::make_unique<PairTable>();
        for (unsigned b = 0; b < 0x100; ++b) {
            const bool lead = isLeadByte(static_cast<unsigned char>(b));
            char32_t single = singles[b];
            if (!lead && single == platform::kNoCharacter)
                if (const char16_t own = singleByteCharacter(static_cast<unsigned char>(b)))
                    single = own;
            for (unsigned next = 0; next < 0x100; ++next) {
                const char32_t c = lead ? pairs[b << 8 | next] : single;
                // The line rules take a CR or LF in the text for the byte itself.
                if (lead && (c == u'\r' || c == u'\n'))
                    return nullptr;
                table->m_entries[b << 8 | next] = c == platform::kNoCharacter ? kRefused : std::uint32_t(c & 0xFFFF);
            }
            if (b < 0x80 && single != b)
                table->m_asciiSame = false;
        }
        return table;
    }

    Decoded decode(std::string_view bytes) const {
        Decoded result;
        std::u16string& out = result.text;
        out.resize(bytes.size()); // never more characters than bytes
        const Piece piece = decodePiece(bytes, true, out.data());
        if (piece.invalidOffset >= 0) {
            result.invalidOffset = piece.invalidOffset;
            out.clear();
            return result;
        }
        out.resize(piece.written);
        return result;
    }

    Piece decodePiece(std::string_view bytes, bool last, char16_t* out) const {
        Piece result;
        const std::size_t n = bytes.size();
        char16_t* to = out;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        auto entry = [&](std::size_t i) { return m_entries[std::size_t(p[i]) << 8 | p[i + 1]]; };
        const bool bySixteen = m_asciiSame && hasSixteenByteRuns();
        auto refused = [&](std::size_t at) {
            result.invalidOffset = static_cast<std::ptrdiff_t>(at);
            return result;
        };
        // The step to the next character depends on the byte alone, never on a table look-up;
        // a refusal is looked for once a block.
        constexpr std::size_t kBlock = 64;
        const std::size_t final = n == 0 ? 0 : n - 1;
        std::size_t i = 0;
        while (i < final) {
            const std::size_t start = i;
            const std::size_t stop = std::min(final, i + kBlock);
            std::uint32_t seen = 0;
            while (i < stop) {
                if (bySixteen && p[i] < 0x80 && i + 16 <= n) {
                    // A run of bytes below 0x80 (most of a script's markup): themselves, sixteen
                    // at a time.
                    const std::size_t run = asciiRun16(p + i, to);
                    to += run;
                    i += run;
                    if (run == 16)
                        continue;
                    if (i >= final)
                        break; // the last byte, read on its own below
                } else if (bySixteen && i + 17 <= n) {
                    // Sixteen bytes from one that is not below 0x80 (text, mostly pairs): where the
                    // characters start is read off their lead bytes found at once, so that each
                    // step waits for a bit of a register, not for the byte it starts at. The
                    // last may be a pair that takes the seventeenth byte.
                    const unsigned leads = leadBytes16(p + i);
                    std::size_t k = 0;
                    do {
                        const std::uint32_t e = entry(i + k);
                        seen |= e;
                        *to++ = static_cast<char16_t>(e);
                        k += 1 + ((leads >> k) & 1u);
                    } while (k < 16);
                    i += k;
                    continue;
                } else if (m_asciiSame && i + 8 <= n) {
                    // Eight bytes below 0x80 are eight characters.
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, p + i, sizeof eight);
                    if ((eight & 0x8080808080808080u) == 0) {
                        for (std::size_t k = 0; k < 8; ++k)
                            to[k] = p[i + k];
                        to += 8;
                        i += 8;
                        continue;
                    }
                }
                const std::uint32_t e = entry(i);
                seen |= e;
                *to++ = static_cast<char16_t>(e);
                i += 1 + std::size_t(isLeadByte(p[i]));
            }
            if (seen & kRefused) {
                std::size_t at = start;
                while (!(entry(at) & kRefused))
                    at += 1 + std::size_t(isLeadByte(p[at]));
                return refused(at);
            }
        }
        // A last byte of its own: a lead byte there is cut short, or waits for the next piece.
        if (i == final && n > 0) {
            const std::uint32_t e = m_entries[std::size_t(p[final]) << 8];
            if (isLeadByte(p[final])) {
                if (last)
                    return refused(final);
                result.read = final;
                result.written = static_cast<std::size_t>(to - out);
                return result;
            }
            if (e & kRefused)
                return refused(final);
            *to++ = static_cast<char16_t>(e);
        }
        result.read = n;
        result.written = static_cast<std::size_t>(to - out);
        return result;
    }

private:
    std::uint32_t m_entries[0x10000] = {};
    bool m_asciiSame = true; // the bytes 0x00..0x7F read as U+0000..U+007F
};

const PairTable* pairTable() {
    static const std::unique_ptr<PairTable> table = PairTable::build();
    return table.get();
}

} // namespace

Decoded decode(std::string_view bytes) {
    if (const PairTable* table = pairTable())
        return table->decode(bytes);
    return decodeByConverter(bytes);
}

Piece decodePiece(std::string_view bytes, bool last, char16_t* out) {
    return pairTable()->decodePiece(bytes, last, out);
}

bool decodesByTable() {
    return pairTable() != nullptr;
}

Decoded decodeByConverter(std::string_view bytes) {
    Decoded result;
    std::u16string& out = result.text;
    out.reserve(bytes.size());
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t bad = 0;
        if (platform::decodeRun(bytes.substr(start), out, bad))
            break;
        // The converter stops at the first character it cannot read; one of the five single
        // bytes is read here and the rest goes on.
        const std::size_t at = start + bad;
        const char16_t c = singleByteCharacter(static_cast<unsigned char>(bytes[at]));
        if (c == 0) {
            result.invalidOffset = static_cast<std::ptrdiff_t>(at);
            out.clear();
            break;
        }
        out += c;
        start = at + 1;
    }
    return result;
}

Encoded encode(std::u16string_view text) {
    if (const UnitTable* table = unitTable())
        return table->encode(text);
    return encodeByConverter(text);
}

bool encodesByTable() {
    return unitTable() != nullptr;
}

Encoded encodeByConverter(std::u16string_view text) {
    Encoded result;
    std::string& out = result.bytes;
    out.reserve(text.size() * 2);
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end <= runStart)
            return true;
        std::size_t bad = 0;
        if (platform::encodeRun(text.substr(runStart, end - runStart), out, bad))
            return true;
        result.invalidIndex = static_cast<std::ptrdiff_t>(runStart + bad);
        return false;
    };
    const char16_t* p = text.data();
    const std::size_t n = text.size();
    const CandidateTest& candidates = candidateTest();
    for (std::size_t i = 0; i < n; ++i) {
        // Blocks without any candidate are passed over by one branch-free test.
        if ((i % kBlock) == 0 && i + kBlock <= n && !candidates.any(p + i)) {
            i += kBlock - 1;
            continue;
        }
        const char16_t c = p[i];
        if (const char b = singleByteOf(c)) {
            if (!flush(i))
                break;
            out += b;
            runStart = i + 1;
        } else if (isLookAlikeOnly(c)) {
            if (flush(i))
                result.invalidIndex = static_cast<std::ptrdiff_t>(i);
            break;
        }
    }
    if (result.ok())
        flush(n);
    if (!result.ok())
        out.clear();
    return result;
}

} // namespace quillet::cp932
