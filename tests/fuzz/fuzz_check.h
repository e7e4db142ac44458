// The fuzz targets' check: a condition that fails names itself and its line on stderr and aborts,
// which libFuzzer reports as a crash (with the input saved) and a replay test as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(condition)                                                                                        \
    ((condition) ? void()                                                                                              \
                 : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), std::abort()))
