// The exports of one JPEG wrapper; JPEGWRAP_VARIANT picks the row of kVariants this build is
// (Ondelvam, Ondelva, Tessik or Tessikm). Every call that needs the outside JPEG plug-in binds it
// for itself and releases it before returning, on every path: the binding is an owner that goes
// out of scope.
//
// What the outside plug-in hands out is owned here until this call succeeds: when it fails, its
// text and handles are freed (a host frees nothing of a failed call) and the caller gets none.
// On Windows each export has a wide-character twin reaching the same body; the outside plug-in is
// always called through its ANSI exports (see OutsideInput).
#include "jpeg_plugin.h"
#include "jpegwrap.h"

#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"

#ifndef JPEGWRAP_VARIANT
#error "JPEGWRAP_VARIANT must name the variant this build is"
#endif

namespace {

using namespace spi;
namespace pf = spi::platform;

constexpr const jpegwrap::Variant& kVariant = jpegwrap::kVariants[JPEGWRAP_VARIANT];
static_assert(kVariant.name == JPEGWRAP_NAME, "the variant index and the deliverable's name disagree");

// What GetPictureInfo and GetPicture give when the outside plug-in cannot be bound, and what
// GetPictureInfo gives when the outside GetPictureInfo fails: the hosts read 1 as "not done".
constexpr Result kNotBound = Result::Aborted;

} // namespace

namespace {

// `accepted`: the name passed the variant's own test (jpegwrap::acceptsName), which runs first
// so that a name it refuses never costs a load of the outside plug-in.
int supportedBody(const char* filename, std::uintptr_t dw, bool accepted) {
    if (!accepted)
        return 0;
    std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::BindJpegPlugin();
    if (!plugin)
        return 0;
    return plugin->isSupported(filename, dw) != 0 ? 1 : 0;
}

Result pictureInfoBody(BufArg buf, Length len, unsigned flag, PictureInfo* lpInfo) {
    if (!lpInfo)
        return Result::InternalError;
    std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::BindJpegPlugin();
    if (!plugin)
        return kNotBound;
    jpegwrap::OutsideInput in;
    if (in.make(buf, len, flag) != Result::Success)
        return kNotBound; // as when the outside GetPictureInfo cannot read the file
    // The outside plug-in fills a record of our own: what it leaves there on a failure (a text in
    // hInfo) is freed, and the caller's record is written only on success.
    PictureInfo outside{};
    int code = plugin->getPictureInfo(in.buf(), in.len(), in.flag(), &outside);
    pf::LocalBlock text(outside.hInfo);
    outside.hInfo = nullptr;
    if (code != 0)
        return kNotBound;
    // Picture facts cost a full decode: the pair test needs the pixels.
    Handle info = nullptr, bits = nullptr;
    code = plugin->getPicture(in.buf(), in.len(), in.flag(), &info, &bits, nullptr, 0);
    pf::LocalBlock infoOwner(info), bitsOwner(bits);
    if (code != 0)
        return static_cast<Result>(code);
    outside.width = jpegwrap::reportedWidth(kVariant, outside.width, info, bits);
    outside.hInfo = text.release();
    *lpInfo = outside;
    return Result::Success;
}

Result pictureBody(BufArg buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm, ProgressCallback progress,
                   UserData lData) {
    if (!pHBInfo || !pHBm)
        return Result::InternalError;
    std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::BindJpegPlugin();
    if (!plugin)
        return kNotBound;
    jpegwrap::OutsideInput in;
    if (Result r = in.make(buf, len, flag); r != Result::Success)
        return r;
    Handle info = nullptr, bits = nullptr;
    int code = plugin->getPicture(in.buf(), in.len(), in.flag(), &info, &bits, progress, lData);
    if (code != 0) {
        pf::LocalBlock infoOwner(info), bitsOwner(bits);
        *pHBInfo = nullptr;
        *pHBm = nullptr;
        return static_cast<Result>(code);
    }
    // finishPicture frees both and nulls them when it fails.
    Result r = jpegwrap::finishPicture(kVariant, info, bits);
    *pHBInfo = info;
    *pHBm = bits;
    return r;
}

} // namespace

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoTerminated(kVariant.info, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char* filename, std::uintptr_t dw) {
    return guardCount([&] {
        bool accepted = jpegwrap::acceptsName(kVariant, std::string_view(filename ? filename : ""));
        return supportedBody(filename, dw, accepted);
    });
}

SPI_EXPORT int SPI_CALL GetPictureInfo(const char* buf, Length len, unsigned flag, PictureInfo* lpInfo) {
    return guardExport([&] { return pictureInfoBody(buf, len, flag, lpInfo); });
}

SPI_EXPORT int SPI_CALL GetPicture(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                   ProgressCallback lpPrgressCallback, UserData lData) {
    return guardExport([&] { return pictureBody(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData); });
}

SPI_EXPORT int SPI_CALL GetPreview(const char*, Length, unsigned, Handle*, Handle*, ProgressCallback, UserData) {
    return toInt(Result::NotImplemented);
}

#if defined(_WIN32)
SPI_EXPORT int SPI_CALL GetPluginInfoW(int infono, char16_t* buf, int buflen) {
    return guardCount([&] { return copyInfoTerminatedW(kVariant.info, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupportedW(const char16_t* filename, std::uintptr_t dw) {
    return guardCount([&] {
        bool accepted = jpegwrap::acceptsName(kVariant, wideText(filename));
        std::string name = jpegwrap::ansiNameForSupport(filename);
        return supportedBody(filename ? name.c_str() : nullptr, dw, accepted);
    });
}

SPI_EXPORT int SPI_CALL GetPictureInfoW(const char16_t* buf, Length len, unsigned flag, PictureInfo* lpInfo) {
    return guardExport([&] { return pictureInfoBody(buf, len, flag, lpInfo); });
}

SPI_EXPORT int SPI_CALL GetPictureW(const char16_t* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                    ProgressCallback lpPrgressCallback, UserData lData) {
    return guardExport([&] { return pictureBody(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData); });
}

SPI_EXPORT int SPI_CALL GetPreviewW(const char16_t*, Length, unsigned, Handle*, Handle*, ProgressCallback, UserData) {
    return toInt(Result::NotImplemented);
}
#endif
