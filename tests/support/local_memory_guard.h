// The local-memory leak guard: counts the live local blocks when made and expects the same count
// when it goes, so a call that left a block behind fails the test it ran in (Linux, where the
// toolkit's own local memory counts its blocks). Every test that counts live blocks for a leak
// does it through this guard: a fixture holds one from SetUp to TearDown, a loop one per case.
// (The fuzz targets, without a test framework, use its count, live_blocks.h, directly.)
#pragma once

#include "live_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace testsupport {

class LocalMemoryGuard {
public:
    // `what` names the case in the failure message.
    explicit LocalMemoryGuard(std::string what = {}) : m_what(std::move(what)) {}
    ~LocalMemoryGuard() {
        EXPECT_TRUE(m_live.unchanged()) << "a call left local memory behind" << (m_what.empty() ? "" : ": ") << m_what
                                        << " (" << m_live.atStart() << " blocks before, " << LocalLiveBlocks()
                                        << " after)";
    }
    LocalMemoryGuard(const LocalMemoryGuard&) = delete;
    LocalMemoryGuard& operator=(const LocalMemoryGuard&) = delete;

private:
    LiveBlocks m_live;
    std::string m_what;
};

} // namespace testsupport
