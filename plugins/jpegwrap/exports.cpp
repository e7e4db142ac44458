// The exports of one JPEG wrapper; JPEGWRAP_VARIANT picks the row of kVariants this build is
// (Ondelvam, Ondelva, Tessik or Tessikm). Every call that needs the outside JPEG plug-in binds it
// for itself and releases it before returning, on every path: the binding is an owner that goes
// out of scope.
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

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoTerminated(kVariant.info, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char* filename, std::uintptr_t dw) {
    return guardCount([&] {
        std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::BindJpegPlugin();
        if (!plugin)
            return 0;
        return plugin->isSupported(filename, dw) != 0 ? 1 : 0;
    });
}

SPI_EXPORT int SPI_CALL GetPictureInfo(const char* buf, Length len, unsigned flag, PictureInfo* lpInfo) {
    return guardExport([&] {
        if (!lpInfo)
            return Result::InternalError;
        std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::BindJpegPlugin();
        if (!plugin)
            return kNotBound;
        if (plugin->getPictureInfo(buf, len, flag, lpInfo) != 0)
            return kNotBound;
        // A text the outside plug-in handed over in hInfo goes to the caller only when this call
        // succeeds: a host frees nothing of a failed call.
        pf::LocalBlock text(lpInfo->hInfo);
        lpInfo->hInfo = nullptr;
        // Picture facts cost a full decode: the pair test needs the pixels.
        Handle info = nullptr, bits = nullptr;
        int code = plugin->getPicture(buf, len, flag, &info, &bits, nullptr, 0);
        if (code != 0)
            return static_cast<Result>(code);
        pf::LocalBlock infoOwner(info), bitsOwner(bits);
        lpInfo->width = jpegwrap::reportedWidth(kVariant, lpInfo->width, info, bits);
        lpInfo->hInfo = text.release();
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetPicture(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                   ProgressCallback lpPrgressCallback, UserData lData) {
    return guardExport([&] {
        if (!pHBInfo || !pHBm)
            return Result::InternalError;
        std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::BindJpegPlugin();
        if (!plugin)
            return kNotBound;
        int code = plugin->getPicture(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData);
        if (code != 0)
            return static_cast<Result>(code);
        return jpegwrap::finishPicture(kVariant, *pHBInfo, *pHBm);
    });
}

SPI_EXPORT int SPI_CALL GetPreview(const char*, Length, unsigned, Handle*, Handle*, ProgressCallback, UserData) {
    return toInt(Result::NotImplemented);
}
