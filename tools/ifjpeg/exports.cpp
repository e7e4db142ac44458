// The exports of the ifjpeg stand-in: GetPluginInfo, IsSupported, GetPictureInfo and GetPicture,
// the entry points the JPEG wrappers look for. Pictures are handed out as two movable local-memory
// blocks: a 40-byte BITMAPINFOHEADER (biSizeImage = row length x height) and the bottom-up rows.
//
// Test builds may leave one entry point out (IFJPEG_OMIT_<name>) to stand for a deficient plug-in,
// hand out a text in GetPictureInfo's hInfo (IFJPEG_TEST_INFO_TEXT), fail every GetPicture with
// "output memory not obtained" (IFJPEG_TEST_PICTURE_FAILS), or fail both calls with "broken data"
// after handing out their text and handles all the same (IFJPEG_TEST_FAILS_WITH_HANDLES, with
// IFJPEG_TEST_INFO_TEXT), as a careless plug-in might.
#include "picture_source.h"

#include "host/input_source.h"
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"

#include <cstring>

namespace {

using namespace spi;
namespace pf = spi::platform;

#if defined(IFJPEG_WITH_JPEG)
constexpr std::string_view kInfo[] = {
    "00IN",         "ifjpeg stand-in of the toolkit (JPEG by libjpeg-turbo, 24-bit BMP), for development and tests",
    "*.jpg;*.jpeg", "JPEG file",
    "*.bmp",        "24-bit BMP file"};
#else
constexpr std::string_view kInfo[] = {"00IN", "ifjpeg stand-in of the toolkit (24-bit BMP only), for tests", "*.bmp",
                                      "24-bit BMP file"};
#endif

// The codes of an input not had; memory not obtained is the exports' out of memory.
constexpr InputCodes kInputCodes{Result::FileReadError, Result::FileReadError, Result::NoMemory};

// The input bytes: the file from `len` on, or `len` bytes at `buf`.
std::optional<std::vector<std::uint8_t>> input(const char* buf, Length len, unsigned flag, Result& error) {
    if (isMemoryInput(flag) && (!buf || len <= 0)) {
        error = Result::UnknownFormat;
        return std::nullopt;
    }
    InputSource source(kInputCodes);
    std::vector<std::uint8_t> bytes;
    if (Result r = source.open(buf, len, flag); r != Result::Success) {
        error = r;
        return std::nullopt;
    }
    if (Result r = source.readAll(bytes); r != Result::Success) {
        error = r;
        return std::nullopt;
    }
    return bytes;
}

// A picture this stand-in reads: its bytes, their format and the picture's size.
struct Picture {
    std::vector<std::uint8_t> bytes;
    ifjpeg::Format format = ifjpeg::Format::None;
    ifjpeg::PictureSize size;
};

// The picture at the input; without one, `error` says why.
[[maybe_unused]] std::optional<Picture> readPicture(const char* buf, Length len, unsigned flag, Result& error) {
    std::optional<std::vector<std::uint8_t>> data = input(buf, len, flag, error);
    if (!data)
        return std::nullopt;
    Picture picture;
    picture.format = ifjpeg::sniff(*data);
    if (picture.format == ifjpeg::Format::None) {
        error = Result::UnknownFormat;
        return std::nullopt;
    }
    std::optional<ifjpeg::PictureSize> size = ifjpeg::pictureSize(picture.format, *data);
    if (!size) {
        error = Result::BrokenData;
        return std::nullopt;
    }
    picture.size = *size;
    picture.bytes = std::move(*data);
    return picture;
}

} // namespace

#if !defined(IFJPEG_OMIT_GetPluginInfo)
SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoExact(kInfo, infono, buf, buflen); });
}
#endif

#if !defined(IFJPEG_OMIT_IsSupported)
SPI_EXPORT int SPI_CALL IsSupported(const char*, std::uintptr_t dw) {
    return guardCount([&] { return ifjpeg::sniff(readSupportHead(dw)) != ifjpeg::Format::None ? 1 : 0; });
}
#endif

#if !defined(IFJPEG_OMIT_GetPictureInfo)
SPI_EXPORT int SPI_CALL GetPictureInfo(const char* buf, Length len, unsigned flag, PictureInfo* lpInfo) {
    return guardExport([&] {
        if (!lpInfo)
            return Result::InternalError;
        Result error = Result::Success;
        std::optional<Picture> picture = readPicture(buf, len, flag, error);
        if (!picture)
            return error;
        const ifjpeg::PictureSize& size = picture->size;
        *lpInfo = PictureInfo{0, 0, size.width, size.height, 0, 0, 24, nullptr};
#if defined(IFJPEG_TEST_INFO_TEXT)
        static constexpr char kText[] = "stand-in text";
        pf::LocalBlock text = pf::LocalBlock::allocate(pf::kLocalMoveable, sizeof kText);
        pf::LocalLockGuard lock(text.get());
        if (!lock)
            return Result::MemoryError;
        std::memcpy(lock.data(), kText, sizeof kText);
        lpInfo->hInfo = text.release();
#endif
#if defined(IFJPEG_TEST_FAILS_WITH_HANDLES)
        return Result::BrokenData;
#endif
        return Result::Success;
    });
}
#endif

#if !defined(IFJPEG_OMIT_GetPicture)
SPI_EXPORT int SPI_CALL GetPicture(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                   ProgressCallback progress, UserData lData) {
    return guardExport([&] {
        if (!pHBInfo || !pHBm)
            return Result::InternalError;
        Result error = Result::Success;
        std::optional<Picture> picture = readPicture(buf, len, flag, error);
        if (!picture)
            return error;
        const ifjpeg::PictureSize& size = picture->size;
        if (progressStops(progress, 0, 1, lData))
            return Result::Aborted;
#if defined(IFJPEG_TEST_PICTURE_FAILS)
        return Result::MemoryError;
#endif
        pf::LocalBlock info = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, 40);
        pf::LocalBlock bits = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, size.bytes);
        if (!info || !bits)
            return Result::MemoryError;
        {
            pf::LocalLockGuard header(info.get()), rows(bits.get());
            if (!header || !rows)
                return Result::MemoryError;
            if (!ifjpeg::decode(picture->format, picture->bytes, size, rows.as<std::uint8_t>()))
                return Result::BrokenData;
            spi::BitmapInfoHeader bih;
            bih.width = size.width;
            bih.height = size.height;
            bih.sizeImage = static_cast<std::uint32_t>(size.bytes);
            spi::writeBitmapInfoHeader(header.as<std::uint8_t>(), bih);
        }
        if (progressStops(progress, 1, 1, lData))
            return Result::Aborted;
        *pHBInfo = info.release();
        *pHBm = bits.release();
#if defined(IFJPEG_TEST_FAILS_WITH_HANDLES)
        return Result::BrokenData;
#endif
        return Result::Success;
    });
}
#endif
