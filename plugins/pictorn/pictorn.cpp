// The image plug-in's work behind its exports (see pictorn.h).
//
// Each input file is opened once and read front to back once: the header first, for the checks
// that come before any allocation, then the rest of the block. The picture is decoded once,
// straight into the output bits (over the background's pixels when there is one).
#include "pictorn.h"

#include "bmp_background.h"
#include "host/decoder_codes.h"
#include "host/input_block_reader.h"
#include "host/plugin_support.h"
#include "pdt10.h"
#include "settings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pictorn {

namespace pf = spi::platform;
using spi::fromDecoder;
using spi::progressStops;

namespace {

constexpr std::size_t kInfoHeaderBytes = spi::kBitmapInfoHeaderSize;
// All bits set: larger than any mask value, so the decoder blends instead of keying.
constexpr std::uint32_t kBlendThreshold = 0xFFFFFFFF;

// The colour stream alone into the handles' bits, with the preview's progress calls (0, 1)
// and (1, 1) when `progress` is given.
template <class Decode>
Result drawPlain(Decode&& decode, const spi::PictureInfo& info, PictureHandles& handles, spi::ProgressCallback progress,
                 spi::UserData lData) {
    pf::LocalLockGuard bits(handles.bits.get());
    if (!bits)
        return Result::MemoryError;
    if (progressStops(progress, 0, 1, lData))
        return Result::Aborted;
    pdt10::DecodeTarget target;
    target.width = info.width;
    target.height = info.height;
    target.bits = bits.as<std::uint8_t>();
    target.bits_size = *pdt10::pictureBytes(info.width, info.height);
    Result r = decode(target);
    if (r == Result::Success && progressStops(progress, 1, 1, lData))
        r = Result::Aborted;
    return r;
}

// Hands the handles over on success; on failure frees them and gives the caller null handles.
Result finish(Result r, PictureHandles& handles, spi::Handle* pInfo, spi::Handle* pBits) {
    if (r == Result::Success) {
        handles.handOut(pInfo, pBits);
    } else {
        handles.info.reset();
        handles.bits.reset();
        *pInfo = nullptr;
        *pBits = nullptr;
    }
    return r;
}

Result loadBmp(spi::InputSource& file, std::span<const std::uint8_t> head, spi::PictureInfo& info,
               PictureHandles& handles) {
    const std::uint64_t size = file.length();
    BmpLayout layout;
    if (Result r = checkBmpHeader(head, size, layout); r != Result::Success)
        return r;
    info = spi::PictureInfo{0, 0, layout.width, layout.height, 0, 0, 24, nullptr};
    if (Result r = checkBmpExtent(layout, size); r != Result::Success)
        return r;
    PictureHandles made;
    if (Result r = AllocPictureHandles(info, made); r != Result::Success)
        return r;
    pf::LocalLockGuard bits(made.bits.get());
    if (!bits)
        return Result::MemoryError;
    std::span<std::uint8_t> out(bits.as<std::uint8_t>(), *pdt10::pictureBytes(info.width, info.height));
    // The rows are read from the file straight into the output, not through a copy of the file.
    spi::InputBlockReader reader(file);
    if (Result r = readBmpRows(reader, size, layout, out); r != Result::Success)
        return r;
    handles = std::move(made);
    return Result::Success;
}

// Opens a background file and reads up to kBmpHeaderBytes from its start into `buffer`.
// FileReadError when it cannot be opened or read, or holds no bytes.
Result openBackground(pf::FilePath path, spi::InputSource& file, std::uint8_t (&buffer)[kBmpHeaderBytes],
                      std::span<const std::uint8_t>& head) {
    if (Result r = file.openFile(path, 0); r != Result::Success)
        return r;
    if (file.length() == 0)
        return Result::FileReadError;
    return file.head(buffer, head);
}

} // namespace

int isSupportedHead(std::span<const std::uint8_t> head) {
    std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(head);
    return h && pdt10::hasPdtMagic(head) && h->file_size > h->mask_offset ? 1 : 0;
}

Result pictureInfoFromHead(std::span<const std::uint8_t> head, std::uint64_t available, spi::PictureInfo& info) {
    std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(head);
    if (!h || !pdt10::hasPdtMagic(head))
        return Result::UnknownFormat;
    if (h->file_size > available || h->mask_offset >= h->file_size)
        return Result::BrokenData;
    info = spi::PictureInfo{0, 0, h->width, h->height, 0, 0, 24, nullptr};
    return Result::Success;
}

Result AllocPictureHandles(const spi::PictureInfo& info, PictureHandles& handles) {
    std::optional<std::size_t> bytes = pdt10::pictureBytes(info.width, info.height);
    if (!bytes)
        return Result::BrokenData;
    PictureHandles made;
    made.info = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, kInfoHeaderBytes);
    made.bits = pf::LocalBlock::allocate(pf::kLocalMoveable, *bytes);
    if (!made.info || !made.bits)
        return Result::MemoryError;
    {
        pf::LocalLockGuard header(made.info.get());
        if (!header)
            return Result::MemoryError;
        spi::BitmapInfoHeader bih; // 24 bits, no compression, image size 0
        bih.width = info.width;
        bih.height = info.height;
        spi::writeBitmapInfoHeader(header.as<std::uint8_t>(), bih);
    }
    // The decoders never write the filler at the end of a row; it is zeroed here so that no
    // stale memory reaches the host.
    const std::size_t stride = *pdt10::rowStride(info.width);
    const std::size_t used = std::size_t(info.width) * 3;
    if (stride > used) {
        pf::LocalLockGuard bits(made.bits.get());
        if (!bits)
            return Result::MemoryError;
        for (std::size_t y = 0; y < std::size_t(info.height); ++y)
            std::memset(bits.as<std::uint8_t>() + y * stride + used, 0, stride - used);
    }
    handles = std::move(made);
    return Result::Success;
}

Result PictureBlock::open(spi::BufArg buf, spi::Length len, unsigned flag, bool whole) {
    if (buf.isNull())
        return Result::FileReadError;
    if (spi::isMemoryInput(flag) && len < static_cast<spi::Length>(pdt10::kHeaderSize))
        return Result::UnknownFormat;
    if (Result r = m_input.open(buf, len, flag); r != Result::Success)
        return r;
    std::uint8_t buffer[pdt10::kHeaderSize];
    std::span<const std::uint8_t> head;
    if (m_input.isMemory()) {
        head = m_input.memoryBytes().first(pdt10::kHeaderSize);
    } else {
        // A block must begin before the file's end.
        if (m_input.length() == 0)
            return Result::FileReadError;
        if (whole && m_input.length() <= kWholeFileBytes) {
            const auto size = static_cast<std::size_t>(m_input.length());
            m_copy.reset(new std::uint8_t[size]);
            const std::optional<std::size_t> got = m_input.readUpTo(0, {m_copy.get(), size});
            if (!got || *got == 0) {
                m_copy.reset();
                return Result::FileReadError;
            }
            // A file that shrank since it was opened ends where the read ended.
            m_block = std::span<const std::uint8_t>(m_copy.get(), *got);
            head = m_block.first(std::min<std::size_t>(*got, pdt10::kHeaderSize));
        } else if (Result r = m_input.head(buffer, head); r != Result::Success) {
            return r;
        }
    }
    if (Result r = pictureInfoFromHead(head, m_input.length(), m_info); r != Result::Success)
        return r;
    m_header = *pdt10::readPdtHeader(head);
    m_fileSize = m_header.file_size;
    m_maskOffset = m_header.mask_offset;
    if (m_input.isMemory())
        m_block = m_input.memoryBytes().first(m_fileSize);
    else if (m_copy)
        m_block = m_block.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(m_block.size(), std::uint64_t(m_fileSize) + 1)));
    return Result::Success;
}

std::uint64_t PictureBlock::length() const {
    if (inMemory())
        return m_block.size();
    // A block followed by more bytes differs from its file_size by at least one.
    return std::min<std::uint64_t>(m_input.length(), std::uint64_t(m_fileSize) + 1);
}

bool PictureBlock::streamsCanHold(bool withMask) const {
    return pdt10::streamsCanHold(m_header, length(), withMask);
}

Result PictureBlock::decodePlain(const pdt10::DecodeTarget& target) {
    if (inMemory())
        return fromDecoder(pdt10::DecodePlain(target, m_block));
    spi::InputBlockReader reader(m_input);
    return fromDecoder(pdt10::DecodePlain(target, m_header, length(), reader));
}

Result PictureBlock::decodeComposed(const pdt10::DecodeTarget& target) {
    if (inMemory())
        return fromDecoder(pdt10::DecodeComposed(target, m_block));
    spi::InputBlockReader reader(m_input);
    return fromDecoder(pdt10::DecodeComposed(target, m_header, length(), reader));
}

namespace {

// The picture without its mask, from the block `in` has read: its own handles, decoded into.
Result plainPicture(PictureBlock& in, spi::Handle* pInfo, spi::Handle* pBits, spi::ProgressCallback progress,
                    spi::UserData lData) {
    PictureHandles handles;
    if (Result r = AllocPictureHandles(in.info(), handles); r != Result::Success)
        return r;
    auto decode = [&in](const pdt10::DecodeTarget& t) { return in.decodePlain(t); };
    return finish(drawPlain(decode, in.info(), handles, progress, lData), handles, pInfo, pBits);
}

} // namespace

Result getPictureInfo(spi::BufArg buf, spi::Length len, unsigned flag, spi::PictureInfo& info) {
    PictureBlock in;
    Result r = in.open(buf, len, flag);
    if (r == Result::Success)
        info = in.info();
    return r;
}

Result getPreview(spi::BufArg buf, spi::Length len, unsigned flag, spi::Handle* pInfo, spi::Handle* pBits,
                  spi::ProgressCallback progress, spi::UserData lData) {
    PictureBlock in;
    if (Result r = in.open(buf, len, flag, true); r != Result::Success)
        return r;
    // Sizes whose rows would not fit are refused before anything is read or allocated.
    if (!pdt10::pictureBytes(in.info().width, in.info().height))
        return Result::BrokenData;
    // A picture larger than its stream can describe would fail part way; it is refused before
    // its bitmap is allocated.
    if (!in.streamsCanHold(false))
        return Result::BrokenData;
    return plainPicture(in, pInfo, pBits, progress, lData);
}

Result getPicture(spi::BufArg buf, spi::Length len, unsigned flag, spi::Handle* pInfo, spi::Handle* pBits,
                  spi::ProgressCallback progress, spi::UserData lData) {
    PictureBlock in;
    if (Result r = in.open(buf, len, flag, true); r != Result::Success)
        return r;
    if (!pdt10::pictureBytes(in.info().width, in.info().height))
        return Result::BrokenData;
    if (progressStops(progress, 0, 2, lData))
        return Result::Aborted;
    // A picture larger than its streams can describe would fail part way; it is refused before
    // anything is allocated or the settings are read.
    if (!in.streamsCanHold(in.maskOffset() != 0))
        return Result::BrokenData;

    if (in.maskOffset() == 0) // exactly as GetPreview makes it from this block; settings unread
        return plainPicture(in, pInfo, pBits, progress, lData);

    PluginSettings settings;
    readPictureSettings(settings);
    std::optional<Background> background;
    if (settings.use_bg != 0)
        background = loadBackground(settings.bg_file);

    spi::PictureInfo out = in.info();
    PictureHandles handles;
    Result r = Result::Success;
    if (background) {
        out = background->info;
        handles = std::move(background->handles);
    } else {
        r = AllocPictureHandles(out, handles);
    }
    if (r == Result::Success && progressStops(progress, 1, 2, lData))
        r = Result::Aborted;
    if (r == Result::Success) {
        pf::LocalLockGuard bits(handles.bits.get());
        if (!bits) {
            r = Result::MemoryError;
        } else {
            pdt10::DecodeTarget target;
            target.width = out.width;
            target.height = out.height;
            target.depth = 24;
            target.key_colour = settings.rgb;
            target.threshold = background ? kBlendThreshold : settings.threshold;
            target.bits = bits.as<std::uint8_t>();
            target.bits_size = *pdt10::pictureBytes(out.width, out.height);
            r = in.decodeComposed(target);
            if (r == Result::Success && progressStops(progress, 2, 2, lData))
                r = Result::Aborted;
        }
    }
    return finish(r, handles, pInfo, pBits);
}

std::optional<Background> loadBackground(const char* path) {
    if (!path || !*path)
        return std::nullopt;
    try {
        spi::InputSource file(kInputCodes);
        std::uint8_t buffer[kBmpHeaderBytes];
        std::span<const std::uint8_t> head;
        if (openBackground(path, file, buffer, head) != Result::Success)
            return std::nullopt;
        Background bg;
        if (pictureInfoFromHead(head, file.length(), bg.info) == Result::Success) {
            // A PDT10, decoded from offset 0 without its mask. A file longer than its
            // file_size is refused by the decoder, so it is not read at all.
            const pdt10::PdtHeader header = *pdt10::readPdtHeader(head);
            if (file.length() != header.file_size || !pdt10::pictureBytes(bg.info.width, bg.info.height))
                return std::nullopt;
            if (!pdt10::streamsCanHold(header, file.length(), false))
                return std::nullopt;
            // Decoded straight from the file, its streams read once through bounded buffers; a
            // small file is read whole in one call instead (its header was read already, and
            // each read costs more than its bytes).
            spi::InputBlockReader reader(file);
            std::unique_ptr<std::uint8_t[]> copy;
            std::span<const std::uint8_t> bytes;
            if (file.length() <= PictureBlock::kWholeFileBytes) {
                const auto size = static_cast<std::size_t>(file.length());
                copy.reset(new std::uint8_t[size]);
                const std::optional<std::size_t> got = file.readUpTo(0, {copy.get(), size});
                if (!got)
                    return std::nullopt;
                bytes = {copy.get(), *got}; // shorter should the file have shrunk: refused then
            }
            auto decode = [&](const pdt10::DecodeTarget& t) {
                return fromDecoder(copy ? pdt10::DecodePlain(t, bytes)
                                        : pdt10::DecodePlain(t, header, file.length(), reader));
            };
            if (AllocPictureHandles(bg.info, bg.handles) != Result::Success ||
                drawPlain(decode, bg.info, bg.handles, nullptr, 0) != Result::Success)
                return std::nullopt;
            return bg;
        }
        if (loadBmp(file, head, bg.info, bg.handles) != Result::Success)
            return std::nullopt;
        return bg;
    } catch (const std::bad_alloc&) {
        return std::nullopt; // a background that cannot be had is simply not used
    } catch (const std::length_error&) {
        return std::nullopt; // nor one larger than a vector can hold
    }
}

Result CheckBmpFile(const char* path, spi::PictureInfo& info) {
    spi::InputSource file(kInputCodes);
    std::uint8_t buffer[kBmpHeaderBytes];
    std::span<const std::uint8_t> head;
    if (Result r = openBackground(path, file, buffer, head); r != Result::Success)
        return r;
    BmpLayout layout;
    if (Result r = checkBmpHeader(head, file.length(), layout); r != Result::Success)
        return r;
    info = spi::PictureInfo{0, 0, layout.width, layout.height, 0, 0, 24, nullptr};
    return Result::Success;
}

Result LoadBmpBackground(const char* path, spi::PictureInfo& info, PictureHandles& handles) {
    spi::InputSource file(kInputCodes);
    std::uint8_t buffer[kBmpHeaderBytes];
    std::span<const std::uint8_t> head;
    if (Result r = openBackground(path, file, buffer, head); r != Result::Success)
        return r;
    return loadBmp(file, head, info, handles);
}

} // namespace pictorn
