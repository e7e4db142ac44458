// The local-memory leak guard: counts the live local blocks when made and expects the same count
// when it goes, so a call that left a block behind fails the test it ran in (Linux, where the
// toolkit's own local memory counts its blocks).
#pragma once

#include "local_memory.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace testsupport {

class LocalMemoryGuard {
public:
    LocalMemoryGuard() : m_live(LocalLiveBlocks()) {}
    ~LocalMemoryGuard() { EXPECT_EQ(LocalLiveBlocks(), m_live) << "a call left local memory behind"; }
    LocalMemoryGuard(const LocalMemoryGuard&) = delete;
    LocalMemoryGuard& operator=(const LocalMemoryGuard&) = delete;

private:
    std::size_t m_live;
};

} // namespace testsupport
