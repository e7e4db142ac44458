// PDT10 encoder (first cut: interface only).
#include "pdt10_encoder.h"

namespace pdt10enc {
std::vector<std::uint8_t> EncodeColourStream(std::span<const std::uint8_t>, const EncodeOptions&) {
    return {};
}
std::vector<std::uint8_t> EncodeMaskStream(std::span<const std::uint8_t>, const EncodeOptions&) {
    return {};
}
std::vector<std::uint8_t> AssembleBlock(int, int, std::span<const std::uint8_t>, std::span<const std::uint8_t>) {
    return {};
}
std::vector<std::uint8_t> EncodePdt10(const Picture&, const EncodeOptions&) {
    return {};
}
} // namespace pdt10enc
