// Code page 932 <-> document text, strict in both directions (see script_file.h).
//
// Code page 932 never uses 0x0D or 0x0A as the second byte of a double-byte character, so the
// line rules can run on the bytes before they are converted: one search from CR to CR finds the
// lone CRs (rare; only then are the bytes copied, with an LF after each), and after the conversion
// the final line end is cut off.
#include "core/script_file.h"

#include "core/cp932.h"
#include "core/cr_search.h"
#include "core/platform/file_platform.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quillet {

namespace {

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Lone CRs become CR LF, on the bytes: 0x0D is never the second byte of a pair, so every CR byte
// is a CR. The search jumps from CR to CR and lists the lone ones (rare); only then are
// the bytes touched, in place from the end, the stretches between lone CRs moved up whole.
std::vector<std::size_t> loneCrs(std::string_view bytes) {
    std::vector<std::size_t> at;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    for (std::size_t i = nextCr(p, 0, n); i < n; i = nextCr(p, i + 1, n))
        if (i + 1 == n || p[i + 1] != '\n')
            at.push_back(i);
    return at;
}

void insertLineFeeds(std::string& bytes, const std::vector<std::size_t>& at) {
    const std::size_t n = bytes.size();
    bytes.resize(n + at.size());
    char* p = bytes.data();
    std::size_t end = n;
    // The lone CR at[j] has j LFs before it once all are in; its own goes right after it.
    for (std::size_t j = at.size(); j-- > 0;) {
        const std::size_t i = at[j];
        std::memmove(p + i + 2 + j, p + i + 1, end - i - 1);
        p[i + 1 + j] = '\n';
        end = i + 1;
    }
}

ScriptDecode finish(std::string_view bytes, const std::vector<std::size_t>& at) {
    ScriptDecode result;
    cp932::Decoded decoded = cp932::decode(bytes);
    if (!decoded.ok()) {
        result.status = ScriptDecode::Status::Invalid;
        // The offset as the file has it: less the LFs that went in before it (a refused character
        // never starts at one of them).
        std::ptrdiff_t offset = decoded.invalidOffset;
        for (std::size_t j = 0; j < at.size() && static_cast<std::ptrdiff_t>(at[j] + 1 + j) < decoded.invalidOffset;
             ++j)
            --offset;
        result.invalidOffset = offset;
        return result;
    }
    std::u16string text = std::move(decoded.text);
    // A line end at the very end of the file gives no further, empty line.
    if (text.size() >= 2 && text[text.size() - 2] == u'\r' && text.back() == u'\n')
        text.resize(text.size() - 2);
    result.status = ScriptDecode::Status::Ok;
    result.text = std::move(text);
    return result;
}

} // namespace

ScriptDecode scriptTextFromBytes(std::string_view bytes) {
    if (bytes.empty())
        return ScriptDecode{ScriptDecode::Status::Empty, {}, -1, {}};
    const std::vector<std::size_t> at = loneCrs(bytes);
    if (at.empty())
        return finish(bytes, at);
    std::string copy;
    copy.reserve(bytes.size() + at.size());
    copy.assign(bytes);
    insertLineFeeds(copy, at);
    return finish(copy, at);
}

ScriptDecode scriptTextTakingBytes(std::string&& bytes) {
    if (bytes.empty())
        return ScriptDecode{ScriptDecode::Status::Empty, {}, -1, {}};
    const std::vector<std::size_t> at = loneCrs(bytes);
    if (!at.empty())
        insertLineFeeds(bytes, at);
    return finish(bytes, at);
}

// The first write of a fresh page of memory (the system finding it and zeroing it) costs about as
// much as converting what goes into it. For a large file a thread of its own gets the pages of the
// text's room ready while the conversion writes behind it: it asks the system to bring the pages in
// (platform::bringInPages), a few at a time, always past the part the conversion is writing, so
// the two run side by side. It never reads or writes the memory itself, so whichever of them is
// ahead, what the conversion writes is never disturbed; where it falls behind it jumps ahead to
// the conversion. It ends when the room is done, when the system declines, or when told to (before
// the room may move, and at the end of the reading), and is waited for then.
// It starts after the first piece, once the line list has its room: while a range is being brought
// in, the system's map of the process's memory is busy, and a large allocation would wait for it.
class ScriptTextReader::PageWarmer {
public:
    // [begin, begin + bytes) must stay where it is until stop(); the conversion is writing up to
    // `writing` bytes from the start.
    PageWarmer(char* begin, std::size_t bytes, std::size_t writing)
        : m_begin(begin), m_bytes(bytes), m_writing(writing) {
        m_thread = std::thread([this] { run(); });
    }
    ~PageWarmer() { stop(); }
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;

    // The conversion is about to write up to `bytes` from the start (never less than before).
    void writingUpTo(std::size_t bytes) { m_writing.store(bytes, std::memory_order_relaxed); }
    void stop() {
        m_stop.store(true, std::memory_order_relaxed);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Pages a call asks for: within the smallest working set a process has on Windows.
    static constexpr std::size_t kStep = std::size_t(64) << 10;

    void run() {
        std::size_t at = 0;
        while (!m_stop.load(std::memory_order_relaxed)) {
            at = std::max(at, m_writing.load(std::memory_order_relaxed));
            if (at >= m_bytes)
                return;
            const std::size_t n = std::min(kStep, m_bytes - at);
            if (!platform::bringInPages(m_begin + at, n))
                return;
            at += n;
        }
    }

    char* const m_begin;
    const std::size_t m_bytes;
    std::atomic<std::size_t> m_writing;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

namespace {

// Below this many bytes a file is read before a thread would have started.
constexpr std::size_t kWarmFrom = std::size_t(1) << 20;

} // namespace

ScriptTextReader::ScriptTextReader() = default;
ScriptTextReader::~ScriptTextReader() = default;

void ScriptTextReader::start(std::size_t sizeHint) {
    // Room for the lone CRs' LFs too; pages never written are never touched (the warmer gets
    // ready only the room the size itself needs).
    m_text.reserve(sizeHint + sizeHint / 16 + 64);
    m_sizeHint = sizeHint;
}

void ScriptTextReader::startWarmer() {
    // With one processor the two would only take turns.
    if (m_sizeHint < kWarmFrom || m_offset == 0 || std::thread::hardware_concurrency() == 1)
        return;
    // Only as far as the text is likely to reach, by the first piece's units to its bytes and a
    // sixteenth more: pages brought in are pages held, and double-byte characters take half as
    // many units as bytes. What goes past it meets its pages itself.
    const double perByte = double(m_used) / double(m_offset);
    const double likely = double(m_sizeHint) * perByte * (1.0 + 1.0 / 16) + double(kWarmFrom / 4);
    const std::size_t room = std::min({m_sizeHint, m_text.capacity(), std::size_t(likely)});
    if (m_text.size() >= room)
        return;
    try {
        m_warmer = std::make_unique<PageWarmer>(reinterpret_cast<char*>(m_text.data()), room * sizeof(char16_t),
                                                m_text.size() * sizeof(char16_t));
    } catch (const std::system_error&) {
        m_warmer.reset(); // no thread to be had: the conversion meets the pages itself
    } catch (const std::bad_alloc&) {
        m_warmer.reset();
    }
}

void ScriptTextReader::grow(std::size_t units) {
    if (units <= m_text.size())
        return;
    if (m_warmer)
        m_warmer->writingUpTo(units * sizeof(char16_t));
    if (units > m_text.capacity()) {
        m_warmer.reset(); // the room moves: the warmer is stopped and waited for first
        m_text.reserve(std::max(units, m_text.capacity() * 2));
    }
    // Only what is about to be written is zeroed (the first write of a page is its cost anyway).
    m_text.resize(units);
}

void ScriptTextReader::take(std::string_view piece) {
    if (m_invalidOffset >= 0 || piece.empty())
        return;
    const std::size_t from = m_used;
    grow(m_used + piece.size() + 1);
    std::size_t at = 0;
    if (m_hasLead) {
        // The pair the last piece began.
        const char pair[2] = {m_lead, piece[0]};
        const cp932::Piece read = cp932::decodePiece(std::string_view(pair, 2), true, m_text.data() + m_used);
        if (read.invalidOffset >= 0) {
            m_invalidOffset = static_cast<std::ptrdiff_t>(m_offset - 1);
            return;
        }
        m_used += read.written;
        m_hasLead = false;
        at = 1;
    }
    const std::string_view rest = piece.substr(at);
    const cp932::Piece read = cp932::decodePiece(rest, false, m_text.data() + m_used);
    if (read.invalidOffset >= 0) {
        m_invalidOffset = static_cast<std::ptrdiff_t>(m_offset + at) + read.invalidOffset;
        return;
    }
    m_used += read.written;
    if (read.read < rest.size()) {
        m_lead = rest.back();
        m_hasLead = true;
    }
    m_offset += piece.size();

    // Lone CRs become CR LF. A CR or LF in the text is the byte itself (no pair reads to one), so
    // the units show where they stand; a CR written last waits for what comes after it.
    // A line starts after each CR LF, where it stands once the LFs are in: after the lone CRs
    // before it in the piece have their LF.
    char16_t* p = m_text.data();
    m_loneCrs.clear();
    if (m_crLast && from < m_used) {
        if (p[from] != u'\n')
            m_loneCrs.push_back(from - 1);
        m_lineStarts.push_back(from + 1);
        m_crLast = false;
    }
    forEachCr(p, from, m_used, [&](std::size_t i) {
        if (i + 1 == m_used) {
            m_crLast = true;
            return;
        }
        m_lineStarts.push_back(i + 2 + m_loneCrs.size());
        if (p[i + 1] != u'\n')
            m_loneCrs.push_back(i);
    });
    // After the first piece, room for as many lines again in the rest as it held, and a quarter
    // more, so that the list is not copied over and over while it grows; never more than one line
    // in eight bytes (a file that starts with many short lines may go on with long ones), and
    // none at all where the memory is not had (the list then grows as it goes).
    if (m_offset == piece.size() && m_sizeHint > piece.size()) {
        const double scale = double(m_sizeHint) / double(piece.size()) * 1.25;
        const std::size_t lines = std::min(std::size_t(double(m_lineStarts.size()) * scale), m_sizeHint / 8) + 16;
        try {
            m_lineStarts.reserve(lines);
        } catch (const std::bad_alloc&) {
        }
        startWarmer();
    }
    if (m_loneCrs.empty())
        return;
    // In place from the end, the stretches between lone CRs moved up whole.
    grow(m_used + m_loneCrs.size());
    p = m_text.data();
    std::size_t end = m_used;
    for (std::size_t j = m_loneCrs.size(); j-- > 0;) {
        const std::size_t i = m_loneCrs[j];
        std::memmove(p + i + 2 + j, p + i + 1, (end - i - 1) * sizeof(char16_t));
        p[i + 1 + j] = u'\n';
        end = i + 1;
    }
    m_used += m_loneCrs.size();
}

ScriptDecode ScriptTextReader::finish() {
    m_warmer.reset();
    ScriptDecode result;
    if (m_invalidOffset < 0 && m_hasLead)
        m_invalidOffset = static_cast<std::ptrdiff_t>(m_offset - 1); // cut short at the end
    if (m_invalidOffset >= 0) {
        result.status = ScriptDecode::Status::Invalid;
        result.invalidOffset = m_invalidOffset;
        return result;
    }
    if (m_offset == 0)
        return result; // Empty
    if (m_crLast) {
        grow(m_used + 1);
        m_text[m_used++] = u'\n';
        m_lineStarts.push_back(m_used);
    }
    m_text.resize(m_used);
    // A line end at the very end of the file gives no further, empty line.
    if (m_text.size() >= 2 && m_text[m_text.size() - 2] == u'\r' && m_text.back() == u'\n') {
        m_lineStarts.pop_back(); // the start after it
        m_text.resize(m_text.size() - 2);
    }
    result.status = ScriptDecode::Status::Ok;
    result.text = std::move(m_text);
    result.lineStarts = std::move(m_lineStarts);
    return result;
}

ScriptEncode scriptBytesFromText(std::u16string_view text) {
    ScriptEncode result;
    cp932::Encoded encoded = cp932::encode(text);
    if (encoded.ok()) {
        result.ok = true;
        result.bytes = std::move(encoded.bytes);
        result.bytes += "\r\n";
        return result;
    }

    // Where the culprit stands; lines end as they will when read back.
    const std::size_t bad = static_cast<std::size_t>(encoded.invalidIndex);
    std::ptrdiff_t line = 1;
    std::ptrdiff_t column = 1;
    for (std::size_t i = 0; i < bad && i < text.size();) {
        const char16_t c = text[i];
        std::size_t width = 1;
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1]))
            width = 2;
        if (c == u'\r') {
            ++line;
            column = 1;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                width = 2;
        } else {
            ++column;
        }
        i += width;
    }
    char32_t character = bad < text.size() ? text[bad] : 0;
    if (bad + 1 < text.size() && isHigh(text[bad]) && isLow(text[bad + 1]))
        character = 0x10000 + ((char32_t(text[bad]) - 0xD800) << 10) + (char32_t(text[bad + 1]) - 0xDC00);
    result.badCharacter = character;
    result.badLine = line;
    result.badColumn = column;
    return result;
}

} // namespace quillet
