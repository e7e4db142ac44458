// Fuzz target for the PDT10 decoder: CheckPdtData under both length rules, DecodePlain and
// DecodeComposed in key and blend mode, onto targets of the picture's size or of a size chosen
// by the input.
//
// The input is a PDT10 block. So that mutations reach the decoders instead of stopping at the
// length check, file_size is set to the input's length before decoding; the eight bytes at
// offset 20, which the decoder never reads, choose the target: bytes 20-21 and 22-23 its width
// and height (0 = the picture's), byte 24 the threshold, byte 25 bit 0 blend mode, byte 26 how
// many bytes (0-15) the rounded length rule's run leaves off the end. Every decode works on a
// heap copy of exactly the bytes it may read, so a sanitizer sees any read past them.
#include "pdt10.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Targets are kept small enough that a run stays fast.
constexpr std::uint64_t kMaxTargetPixels = 1 << 20;

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

void decodeInto(std::int32_t w, std::int32_t h, std::uint32_t threshold, const std::vector<std::uint8_t>& block,
                pdt10::LengthRule rule) {
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > kMaxTargetPixels)
        return;
    const auto bytes = pdt10::pictureBytes(w, h);
    if (!bytes)
        return;
    std::vector<std::uint8_t> bits(*bytes, 0x5A);
    pdt10::DecodeTarget t;
    t.width = w;
    t.height = h;
    t.threshold = threshold;
    t.key_colour = 0x123456;
    t.bits = bits.data();
    t.bits_size = bits.size();
    const pdt10::Result plain = pdt10::DecodePlain(t, block, rule);
    const pdt10::Result composed = pdt10::DecodeComposed(t, block, rule);
    // Only the codes the decoders document.
    for (const pdt10::Result r : {plain, composed})
        if (r != pdt10::Result::Success && r != pdt10::Result::BrokenData && r != pdt10::Result::UnknownFormat)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        const std::vector<std::uint8_t> raw(data, data + size);
        (void)pdt10::CheckPdtData(raw, pdt10::LengthRule::Exact);
        (void)pdt10::CheckPdtData(raw, pdt10::LengthRule::RoundedTo16);
    }
    if (size < pdt10::kHeaderSize)
        return 0;
    std::vector<std::uint8_t> block(data, data + size);
    const std::uint32_t len = static_cast<std::uint32_t>(size);
    std::memcpy(&block[8], &len, 4); // little-endian hosts only, as the fuzzers run
    const auto h = *pdt10::readPdtHeader(block);
    const std::uint8_t* sel = block.data() + 20;
    std::int32_t tw = le16(sel) ? le16(sel) : h.width;
    std::int32_t th = le16(sel + 2) ? le16(sel + 2) : h.height;
    const std::uint32_t threshold = (sel[5] & 1) ? 0xFFFFFFFF : sel[4];
    decodeInto(tw, th, threshold, block, pdt10::LengthRule::Exact);

    // The archive plug-in's rule: up to 15 bytes fewer than file_size.
    const std::size_t cut = sel[6] % 16;
    if (cut < size - pdt10::kHeaderSize) {
        const std::vector<std::uint8_t> shorter(block.begin(), block.end() - cut);
        decodeInto(h.width, h.height, threshold, shorter, pdt10::LengthRule::RoundedTo16);
    }
    return 0;
}
