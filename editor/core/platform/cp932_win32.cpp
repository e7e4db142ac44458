// Code page 932 through the system's converter (Windows): MultiByteToWideChar with
// MB_ERR_INVALID_CHARS, WideCharToMultiByte with WC_NO_BEST_FIT_CHARS and the used-default check,
// so that nothing is ever replaced. The system reports only that a run failed, not where; the
// failing character is then found by converting the run character by character.
#include "core/platform/cp932_platform.h"

#include "core/cp932.h"

#include <windows.h>

namespace quillet::cp932::platform {

namespace {

constexpr UINT kCodePage = 932;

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
    if (decodeWhole(bytes, out))
        return true;
    std::u16string probe;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t width = isLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
        if (i + width > bytes.size() || !decodeWhole(bytes.substr(i, width), probe)) {
            badOffset = i;
            return false;
        }
        i += width;
    }
    badOffset = 0; // the system refused the whole but no single character: report the start
    return false;
}

bool encodeRun(std::u16string_view text, std::string& out, std::size_t& badIndex) {
    if (encodeWhole(text, out))
        return true;
    std::string probe;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        const std::size_t width = pair ? 2 : 1;
        if (!encodeWhole(text.substr(i, width), probe)) {
            badIndex = i;
            return false;
        }
        i += width;
    }
    badIndex = 0;
    return false;
}

} // namespace quillet::cp932::platform
