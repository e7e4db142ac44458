// The local-memory leak guard: counts the live local blocks when made and expects the same count
// when it goes, so a call that left a block behind fails the test it ran in (Linux, where the
// toolkit's own local memory counts its blocks). Every test that counts live blocks for a leak
// does it through this guard: a fixture holds one from SetUp to TearDown, a loop one per case.
#pragma once

#include "local_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

namespace testsupport {

class LocalMemoryGuard {
public:
    // `what` names the case in the failure message.
    explicit LocalMemoryGuard(std::string what = {}) : m_live(LocalLiveBlocks()), m_what(std::move(what)) {}
    ~LocalMemoryGuard() {
        EXPECT_EQ(LocalLiveBlocks(), m_live)
            << "a call left local memory behind" << (m_what.empty() ? "" : ": ") << m_what;
    }
    LocalMemoryGuard(const LocalMemoryGuard&) = delete;
    LocalMemoryGuard& operator=(const LocalMemoryGuard&) = delete;

private:
    std::size_t m_live;
    std::string m_what;
};

} // namespace testsupport
