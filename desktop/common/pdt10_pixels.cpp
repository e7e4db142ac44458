/*
 * Turns a PDT10 byte stream into pixel rows in two separate stages. BlockAssembler::feed collects
 * the header, has headerProblem judge it, holds early bytes back, and then lets store and
 * copyRange place each piece by its file offset. The caller feeds until complete, calls finish to
 * turn an early end into a problem, and hands block() to decodePixels. That function validates the
 * block again on its own and runs the colour and mask decoders side by side, one row of each at a
 * time. Failures travel as a message plus a false result or a Problem.
 */
#include "pdt10_pixels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace pdt10desktop {

namespace {

std::string num(std::uint64_t v) {
    return std::to_string(v);
}

std::string sizeText(const pdt10::PdtHeader& h) {
    return std::to_string(h.width) + " x " + std::to_string(h.height);
}

} // namespace

// The order of the tests matters: each one gives the most specific wording for its case, and later
// ones rely on earlier ones, so pictureBytes sees only positive sizes. The general check near the
// end catches whatever the specific ones let through.
std::string headerProblem(const pdt10::PdtHeader& h) {
    if (std::memcmp(h.magic, pdt10::kMagic, sizeof h.magic) != 0)
        return "not a PDT10 picture: the file does not begin with the PDT10 signature";
    if (h.file_size < pdt10::kHeaderSize)
        return "the PDT10 header declares a file of " + num(h.file_size) + " bytes, shorter than the header itself";
    if (h.width <= 0 || h.height <= 0)
        return "the PDT10 picture size " + sizeText(h) + " is not a valid size";
    if (!pdt10::pictureBytes(h.width, h.height))
        return "the PDT10 picture size " + sizeText(h) + " is larger than the 2 GB a picture may take";
    if (h.mask_offset > h.file_size)
        return "the PDT10 mask starts at byte " + num(h.mask_offset) + ", beyond the end of the file (" +
               num(h.file_size) + " bytes)";
    if (pdt10::checkPdtHeader(h, h.file_size) != pdt10::Result::Success)
        return "the PDT10 header is inconsistent";
    if (!pdt10::streamsCanHold(h, h.file_size, h.mask_offset != 0))
        return "the PDT10 file is damaged: its " + num(h.file_size) + " bytes cannot hold a picture of " + sizeText(h) +
               " pixels" + (h.mask_offset != 0 ? " and its mask" : "");
    return {};
}

BlockAssembler::BlockAssembler() = default;
BlockAssembler::~BlockAssembler() = default;

// Dropping the copy here releases a possibly huge allocation at once. The problem is permanent,
// since feed refuses everything after it.
void BlockAssembler::fail(Problem p, std::string message) {
    m_problem = p;
    m_message = std::move(message);
    m_data.reset();
}

// Copies the part of `bytes` (file offsets from `at` on) that lies in the file's range
// [from, from + length) to the copy, the range's first byte going to offset `to`.
void BlockAssembler::copyRange(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t from,
                               std::uint64_t length, std::uint64_t to) {
    // Intersects two half-open ranges in file offsets. With at = 100, 50 bytes, from = 120 and
    // length = 10, begin is 120 and end 130, so bytes 20 to 29 of the piece are copied to offset
    // `to`. Ranges that don't meet give begin >= end and copy nothing, which lets store pass any
    // piece without testing it first.
    const std::uint64_t begin = std::max(at, from);
    const std::uint64_t end = std::min(at + bytes.size(), from + length);
    if (begin < end)
        std::memcpy(m_data.get() + to + (begin - from), bytes.data() + (begin - at), end - begin);
}

bool BlockAssembler::feed(std::span<const std::uint8_t> bytes) {
    if (m_problem != Problem::None)
        return false;
    // Once complete, further bytes are only counted.
    if (m_complete || bytes.empty()) {
        m_received += bytes.size();
        return true;
    }
    if (!m_headerReady) {
        // The header may arrive in pieces: after 20 bytes, a piece of 50 gives up 12 here and its
        // other 38 carry on below as picture data.
        const std::size_t take = std::min<std::size_t>(pdt10::kHeaderSize - m_received, bytes.size());
        std::memcpy(m_head + m_received, bytes.data(), take);
        m_received += take;
        bytes = bytes.subspan(take);
        // Compares only as much of the signature as has arrived, so a foreign file is refused at
        // its first wrong byte, not after a full header.
        const std::size_t magic = std::min<std::size_t>(m_received, sizeof pdt10::kMagic);
        if (std::memcmp(m_head, pdt10::kMagic, magic) != 0) {
            fail(Problem::NotPdt10, "not a PDT10 picture: the file does not begin with the PDT10 signature");
            return false;
        }
        if (m_received < pdt10::kHeaderSize)
            return true;
        m_header = *pdt10::readPdtHeader(m_head);
        if (std::string why = headerProblem(m_header); !why.empty()) {
            fail(Problem::Damaged, std::move(why));
            return false;
        }
        // A block that declares far more than its picture can use keeps only what is decoded.
        if (const auto layout = pdt10::compactLayoutOf(m_header)) {
            m_compact = true;
            m_layout = *layout;
            m_size = layout->size();
        } else {
            m_size = m_header.file_size;
        }
        m_headerReady = true;
    }
    // The copy exists, so the piece goes straight in. store needs the offset of the piece's first
    // byte, hence m_received advances only afterwards.
    if (m_data) {
        store(bytes, m_received);
        m_received += bytes.size();
        m_complete = m_received >= m_header.file_size;
        return true;
    }
    // Until the bytes in could hold the picture's colours at all, they wait in a buffer of their
    // own, so a file that declares a huge picture but ends early never has its copy made (nor,
    // by the caller, its picture).
    const std::size_t keep = std::size_t(std::min<std::uint64_t>(bytes.size(), m_header.file_size - m_received));
    try {
        m_early.insert(m_early.end(), bytes.begin(), bytes.begin() + keep);
    } catch (const std::bad_alloc&) {
        fail(Problem::NoMemory, "not enough memory for a PDT10 file of " + num(m_header.file_size) + " bytes");
        return false;
    }
    m_received += bytes.size();
    m_complete = m_received >= m_header.file_size;
    if (!m_complete && !pdt10::streamsCanHold(m_header, m_received, false))
        return true;
    m_data.reset(new (std::nothrow) std::uint8_t[m_size]);
    if (!m_data) {
        fail(Problem::NoMemory, "not enough memory for a PDT10 file of " + num(m_size) + " bytes");
        return false;
    }
    // m_early starts after the header, so the header bytes come from m_head. In a compact copy
    // they are then written anew for the shortened layout, while m_header keeps the file's own
    // offsets, which store still needs to find the mask in the incoming bytes.
    std::memcpy(m_data.get(), m_head, pdt10::kHeaderSize);
    if (m_compact)
        pdt10::writeCompactHeader({m_data.get(), pdt10::kHeaderSize}, m_layout, hasMask());
    store(m_early, pdt10::kHeaderSize);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity
    // allocated beside the full copy.
    std::vector<std::uint8_t>().swap(m_early);
    return true;
}

// Puts bytes of the file from offset `at` on into the copy.
void BlockAssembler::store(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    // In a compact copy the mask moves up to directly follow the colours, and bytes outside both
    // ranges are dropped. One piece may span both ranges, so both copies are tried for it.
    if (m_compact) {
        copyRange(bytes, at, pdt10::kHeaderSize, m_layout.colour_bytes, pdt10::kHeaderSize);
        if (hasMask())
            copyRange(bytes, at, m_header.mask_offset, m_layout.mask_bytes, pdt10::kHeaderSize + m_layout.colour_bytes);
    } else {
        copyRange(bytes, at, pdt10::kHeaderSize, m_size - pdt10::kHeaderSize, pdt10::kHeaderSize);
    }
}

// An earlier problem keeps its own message; only a block that is still waiting for bytes becomes
// Damaged here.
void BlockAssembler::finish() {
    if (m_problem != Problem::None || m_complete)
        return;
    if (!m_headerReady) {
        if (m_received == 0)
            fail(Problem::Damaged, "the PDT10 file is empty");
        else
            fail(Problem::Damaged,
                 "the PDT10 file is truncated: it ends after " + num(m_received) + " bytes, inside its 32-byte header");
        return;
    }
    fail(Problem::Damaged, "the PDT10 file is truncated: it ends after " + num(m_received) + " of the " +
                               num(m_header.file_size) + " bytes its header declares");
}

namespace {

// Decoded rows are blue, green, red, so each case only picks the output order. A null mask means
// alpha 255.
void convertRow(const std::uint8_t* bgr, const std::uint8_t* mask, Layout layout, std::uint8_t* out,
                std::size_t width) {
    switch (layout) {
    case Layout::Rgb: // done in place by the caller
        break;
    case Layout::Rgba:
        for (std::size_t x = 0; x < width; ++x) {
            out[4 * x] = bgr[3 * x + 2];
            out[4 * x + 1] = bgr[3 * x + 1];
            out[4 * x + 2] = bgr[3 * x];
            out[4 * x + 3] = mask ? mask[x] : 255;
        }
        break;
    case Layout::Bgra:
    case Layout::Bgrx:
        for (std::size_t x = 0; x < width; ++x) {
            out[4 * x] = bgr[3 * x];
            out[4 * x + 1] = bgr[3 * x + 1];
            out[4 * x + 2] = bgr[3 * x + 2];
            out[4 * x + 3] = mask ? mask[x] : 255;
        }
        break;
    case Layout::Argb:
    case Layout::Xrgb:
        for (std::size_t x = 0; x < width; ++x) {
            out[4 * x] = mask ? mask[x] : 255;
            out[4 * x + 1] = bgr[3 * x + 2];
            out[4 * x + 2] = bgr[3 * x + 1];
            out[4 * x + 3] = bgr[3 * x];
        }
        break;
    }
}

} // namespace

bool decodePixels(std::span<const std::uint8_t> block, Layout layout, std::uint8_t* out, std::size_t stride,
                  std::string& message, std::int32_t* rowsDone) {
    // Set before any early return, so a caller can clear from row 0 even when nothing was decoded.
    if (rowsDone)
        *rowsDone = 0;
    const pdt10::Result checked = pdt10::CheckPdtData(block);
    if (checked != pdt10::Result::Success) {
        message = checked == pdt10::Result::UnknownFormat ? "not a PDT10 picture" : "the PDT10 header is inconsistent";
        return false;
    }
    const pdt10::PdtHeader h = *pdt10::readPdtHeader(block);
    const std::size_t width = std::size_t(h.width);
    const bool withMask = h.mask_offset != 0;
    auto colourHistory = std::unique_ptr<pdt10::ColourHistory>(new (std::nothrow) pdt10::ColourHistory);
    auto maskHistory = std::unique_ptr<pdt10::MaskHistory>(withMask ? new (std::nothrow) pdt10::MaskHistory : nullptr);
    // Colour row (3 bytes a pixel) and mask row; an Rgb row is decoded in place.
    const std::size_t rowBytes = (layout == Layout::Rgb ? 0 : 3 * width) + (withMask ? width : 0);
    auto rows = std::unique_ptr<std::uint8_t[]>(rowBytes ? new (std::nothrow) std::uint8_t[rowBytes] : nullptr);
    if (!colourHistory || (withMask && !maskHistory) || (rowBytes && !rows)) {
        message = "not enough memory to decode the PDT10 picture";
        return false;
    }
    std::uint8_t* maskRow = withMask ? rows.get() + (layout == Layout::Rgb ? 0 : 3 * width) : nullptr;
    pdt10::RowDecoder colour =
        pdt10::startColourDecoder(block.subspan(pdt10::kHeaderSize), *colourHistory, std::uint32_t(width));
    pdt10::RowDecoder mask;
    // mask_offset counts from the start of the block, header included, unlike the colour stream,
    // which starts right after the header.
    if (withMask)
        mask = pdt10::startMaskDecoder(block.subspan(h.mask_offset), *maskHistory, std::uint32_t(width));
    for (std::int32_t y = 0; y < h.height; ++y) {
        std::uint8_t* o = out + std::size_t(y) * stride;
        std::uint8_t* bgr = layout == Layout::Rgb ? o : rows.get();
        // The message counts rows from 1 while rowsDone still holds y, the number of finished
        // rows; row y itself may be partly written.
        if (pdt10::DecodeColourRow(colour, {bgr, 3 * width}) != pdt10::Result::Success) {
            message = "the PDT10 file is damaged: its colour data ends before row " + std::to_string(y + 1) + " of " +
                      std::to_string(h.height);
            return false;
        }
        // Opaque layouts never advance the mask decoder, so damage in the mask stream doesn't stop
        // them. maskRow is then unfilled, which is why convertRow gets a null mask for them.
        const bool opaque = layout == Layout::Rgb || layout == Layout::Bgrx || layout == Layout::Xrgb;
        if (withMask && !opaque && pdt10::DecodeMaskRow(mask, {maskRow, width}) != pdt10::Result::Success) {
            message = "the PDT10 file is damaged: its mask data ends before row " + std::to_string(y + 1) + " of " +
                      std::to_string(h.height);
            return false;
        }
        if (layout == Layout::Rgb) {
            // Turns blue, green, red into red, green, blue within the caller's own row.
            for (std::size_t x = 0; x < width; ++x)
                std::swap(o[3 * x], o[3 * x + 2]);
        } else {
            convertRow(bgr, opaque ? nullptr : maskRow, layout, o, width);
        }
        if (rowsDone)
            *rowsDone = y + 1;
    }
    return true;
}

} // namespace pdt10desktop
