// PDT10 decoder (first cut: interface only; the decoders follow).
#include "pdt10.h"

#include <cstring>

namespace pdt10 {

bool HasPdtMagic(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof(kMagic) && std::memcmp(data.data(), kMagic, sizeof(kMagic)) == 0;
}

std::optional<PdtHeader> ReadPdtHeader(std::span<const std::uint8_t>) {
    return std::nullopt;
}
std::optional<std::size_t> RowStride(std::int32_t) {
    return std::nullopt;
}
std::optional<std::size_t> PictureBytes(std::int32_t, std::int32_t) {
    return std::nullopt;
}
Result CheckPdtData(std::span<const std::uint8_t>, LengthRule) {
    return Result::BrokenData;
}
RowDecoder StartColourDecoder(std::span<const std::uint8_t>, ColourHistory&, std::uint32_t) {
    return {};
}
RowDecoder StartMaskDecoder(std::span<const std::uint8_t>, MaskHistory&, std::uint32_t) {
    return {};
}
Result DecodeColourRow(RowDecoder&, std::span<std::uint8_t>) {
    return Result::BrokenData;
}
Result DecodeMaskRow(RowDecoder&, std::span<std::uint8_t>) {
    return Result::BrokenData;
}
Result DecodePlain(const DecodeTarget&, std::span<const std::uint8_t>, LengthRule) {
    return Result::BrokenData;
}
Result DecodeComposed(const DecodeTarget&, std::span<const std::uint8_t>, LengthRule) {
    return Result::BrokenData;
}

} // namespace pdt10
