// The one run-time choice of loops (decoder_internal.h): on 32-bit x86, the SSE2 builds where the
// processor has SSE2, asked once per process; elsewhere the choice is made when compiling.
#include "decoder_internal.h"

namespace pdt10::detail {

#if PDT10_SSE2_VARIANTS
namespace {

bool processorHasSse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

constexpr Kernels kBasic{fillColourBasic, fillMaskBasic, plainRowsBasic, plainRowsBasic, composeRowsBasic};
constexpr Kernels kSse2{fillColourSse2, fillMaskSse2, plainRowsSse2, plainRowsUncachedSse2, composeRowsSse2};

} // namespace

const Kernels& kernels() {
    static const Kernels& chosen = processorHasSse2() ? kSse2 : kBasic;
    return chosen;
}
#endif

} // namespace pdt10::detail
