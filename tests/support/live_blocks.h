// The count of live local blocks at one moment, for a leak check that needs no test framework
// (the fuzz targets, which stop on a failed FUZZ_REQUIRE); local_memory_guard.h builds the unit
// tests' guard on it. Linux only, where the toolkit's own local memory counts its blocks.
#pragma once

#include "local_memory.h"

#include <cstddef>

namespace testsupport {

class LiveBlocks {
public:
    LiveBlocks() : m_count(LocalLiveBlocks()) {}
    // True while as many blocks live as when this was made: whatever was taken since was freed.
    bool unchanged() const { return LocalLiveBlocks() == m_count; }
    std::size_t atStart() const { return m_count; }

private:
    std::size_t m_count;
};

} // namespace testsupport
