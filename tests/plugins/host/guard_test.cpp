// The export guard: what an export body throws becomes the export's code, and nothing crosses
// the C interface. Built for Windows too, where a 32-bit vector's max_size is easily exceeded.
#include "host/plugin_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using spi::Result;

struct GuardCase {
    const char* name;
    void (*thrower)();
    Result expected;
};

void throwBadAlloc() {
    throw std::bad_alloc();
}
void throwLengthError() {
    throw std::length_error("too long");
}
void throwRuntimeError() {
    throw std::runtime_error("other");
}
void throwInt() {
    throw 3;
}
void growPastMaxSize() {
    // What a declared size of nearly 4 GiB does to a 32-bit build's vector of 4-byte values.
    std::vector<std::uint32_t> v;
    v.resize(std::numeric_limits<std::size_t>::max() / 2);
}

class ExportGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ExportGuard, MapsWhatTheBodyThrows) {
    const GuardCase& c = GetParam();
    EXPECT_EQ(spi::guardExport([&]() -> Result {
                  c.thrower();
                  return Result::Success;
              }),
              spi::toInt(c.expected));
}

TEST_P(ExportGuard, UsesTheExportsOwnMemoryCode) {
    const GuardCase& c = GetParam();
    const Result expected = c.expected == Result::NoMemory ? Result::MemoryError : c.expected;
    EXPECT_EQ(spi::guardExport(
                  [&]() -> Result {
                      c.thrower();
                      return Result::Success;
                  },
                  Result::MemoryError),
              spi::toInt(expected));
}

INSTANTIATE_TEST_SUITE_P(Throws, ExportGuard,
                         ::testing::Values(GuardCase{"bad_alloc", throwBadAlloc, Result::NoMemory},
                                           GuardCase{"length_error", throwLengthError, Result::NoMemory},
                                           GuardCase{"vector_past_max_size", growPastMaxSize, Result::NoMemory},
                                           GuardCase{"runtime_error", throwRuntimeError, Result::InternalError},
                                           GuardCase{"int", throwInt, Result::InternalError}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportGuard, PassesTheBodysCodeThrough) {
    EXPECT_EQ(spi::guardExport([] { return Result::BrokenData; }), 3);
    EXPECT_EQ(spi::guardCount([] { return 7; }), 7);
    EXPECT_EQ(spi::guardCount([]() -> int { throw std::length_error("x"); }), 0);
}

} // namespace
