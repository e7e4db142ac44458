// Calling a picture export as a host does and taking what it hands over: a progress recorder,
// and GetPicture/GetPreview's two handles taken into vectors and freed.
#pragma once

#include "host/platform/platform.h"
#include "host/susie.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

// Records every progress call; stops at the stopAt-th one (1-based, 0 = never).
struct ProgressLog {
    std::vector<std::pair<int, int>> calls;
    int stopAt = 0;
    static int SPI_CALL callback(int n, int d, spi::UserData lData) {
        auto* log = reinterpret_cast<ProgressLog*>(lData);
        log->calls.emplace_back(n, d);
        return log->stopAt != 0 && int(log->calls.size()) == log->stopAt ? 1 : 0;
    }
    spi::UserData data() { return reinterpret_cast<spi::UserData>(this); }
};

// What a picture call handed over: its code, the header and the rows.
struct Output {
    int code = 0;
    bool infoNull = true, bitsNull = true;
    // A handle left as it was before the call (the call failed before it made any).
    bool infoUntouched = false, bitsUntouched = false;
    // No live handle reached the caller.
    bool nothingHandedOut() const { return (infoNull || infoUntouched) && (bitsNull || bitsUntouched); }
    std::vector<std::uint8_t> header, rows;
};

inline Output callPicture(spi::GetPictureFn fn, const char* buf, spi::Length len, unsigned flag,
                          ProgressLog* log = nullptr) {
    Output out;
    spi::Handle info = reinterpret_cast<spi::Handle>(1), bits = reinterpret_cast<spi::Handle>(1);
    out.code = fn(buf, len, flag, &info, &bits, log ? ProgressLog::callback : nullptr, log ? log->data() : 0);
    out.infoNull = info == nullptr;
    out.bitsNull = bits == nullptr;
    out.infoUntouched = info == reinterpret_cast<spi::Handle>(1);
    out.bitsUntouched = bits == reinterpret_cast<spi::Handle>(1);
    auto take = [](spi::Handle h, std::vector<std::uint8_t>& v) {
        if (!h || h == reinterpret_cast<spi::Handle>(1))
            return;
        spi::platform::LocalBlock block(h);
        spi::platform::LocalLockGuard lock(h);
        const auto* p = lock.as<std::uint8_t>();
        v.assign(p, p + spi::platform::localSize(h));
    };
    if (out.code == 0) {
        take(info, out.header);
        take(bits, out.rows);
    }
    return out;
}

} // namespace testsupport
