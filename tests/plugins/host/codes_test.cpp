// Result codes as a host sees them: each way the decoder fails, provoked with real input, reaches
// the host as the interface's number of the same meaning (the numbers written here as a host
// written against the interface knows them, not taken from either enum), including the read
// error, whose names differ on the two sides; and every interface code has its own description.
#include "host/decoder_codes.h"
#include "host/susie.h"
#include "pdt10.h"
#include "pdt10_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// A plain 4 x 2 block, the smallest useful picture.
std::vector<std::uint8_t> block() {
    const std::vector<std::uint8_t> rgb(4 * 2 * 3, 0x40);
    pdt10enc::Picture picture;
    picture.pixels = rgb.data();
    picture.width = 4;
    picture.height = 2;
    return pdt10enc::encodePdt10(picture);
}

// A file that cannot be read past its header.
class FailingReader final : public pdt10::BlockReader {
public:
    explicit FailingReader(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset < pdt10::kHeaderSize && offset + out.size() <= pdt10::kHeaderSize) {
            std::copy_n(m_bytes.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
            return out.size();
        }
        return std::nullopt;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Decodes the 4 x 2 block into a target of `depth` bits.
pdt10::Result decodeInto(std::span<const std::uint8_t> data, int depth) {
    std::vector<std::uint8_t> bits(64);
    pdt10::DecodeTarget target;
    target.width = 4;
    target.height = 2;
    target.depth = depth;
    target.bits = bits.data();
    target.bits_size = bits.size();
    return pdt10::DecodePlain(target, data);
}

struct Provoked {
    const char* name;
    std::function<pdt10::Result()> run;
    int hostCode;         // as the interface numbers it
    const char* hostText; // as a host describes it
};

const Provoked kProvoked[] = {
    {"decoded", [] { return decodeInto(block(), 24); }, 0, "success"},
    {"no_magic",
     [] {
         std::vector<std::uint8_t> b = block();
         b[0] = 'X';
         return pdt10::CheckPdtData(b);
     },
     2, "unknown format"},
    {"header_cut_short",
     [] {
         const std::vector<std::uint8_t> b = block();
         return pdt10::CheckPdtData(std::span(b).first(20));
     },
     3, "broken data"},
    {"stream_cut_short",
     [] {
         std::vector<std::uint8_t> b = block();
         b.resize(b.size() - 1);
         return decodeInto(b, 24);
     },
     3, "broken data"},
    {"target_not_24_bits", [] { return decodeInto(block(), 8); }, -1, "not implemented"},
    {"file_not_readable",
     [] {
         const std::vector<std::uint8_t> b = block();
         const std::optional<pdt10::PdtHeader> header = pdt10::readPdtHeader(b);
         std::vector<std::uint8_t> bits(64);
         pdt10::DecodeTarget target;
         target.width = 4;
         target.height = 2;
         target.bits = bits.data();
         target.bits_size = bits.size();
         FailingReader reader(b);
         return pdt10::DecodePlain(target, *header, b.size(), reader);
     },
     6, "file read error"},
};

class DecoderFailure : public ::testing::TestWithParam<Provoked> {};

TEST_P(DecoderFailure, ReachesTheHostAsTheCodeOfTheSameMeaning) {
    const Provoked& c = GetParam();
    const spi::Result host = spi::fromDecoder(c.run());
    EXPECT_EQ(spi::toInt(host), c.hostCode);
    EXPECT_STREQ(spi::describe(spi::toInt(host)), c.hostText);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderFailure, ::testing::ValuesIn(kProvoked),
                         [](const auto& info) { return std::string(info.param.name); });

// Every decoder result, those no small input provokes included, has its interface number.
struct CodePair {
    pdt10::Result decoder;
    int host;
};

class DecoderCodes : public ::testing::TestWithParam<CodePair> {};

TEST_P(DecoderCodes, MapToTheInterfaceNumber) {
    EXPECT_EQ(spi::toInt(spi::fromDecoder(GetParam().decoder)), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(Every, DecoderCodes,
                         ::testing::Values(CodePair{pdt10::Result::NotImplemented, -1},
                                           CodePair{pdt10::Result::Success, 0},
                                           CodePair{pdt10::Result::UnknownFormat, 2},
                                           CodePair{pdt10::Result::BrokenData, 3}, CodePair{pdt10::Result::NoMemory, 4},
                                           CodePair{pdt10::Result::MemoryError, 5},
                                           // The one pair whose names differ: "file read error".
                                           CodePair{pdt10::Result::ReadError, 6}));

TEST(Describe, EveryInterfaceCodeHasItsOwnText) {
    // The set drops repeated texts, so its size shows whether two codes share a description. Codes
    // -1 to 10 are twelve values, hence the 12 expected after the loop.
    std::set<std::string> texts;
    for (int code = -1; code <= 10; ++code) {
        const std::string text = spi::describe(code);
        EXPECT_NE(text, "unknown code") << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 12u);
    // 11 and -2 lie just outside the range on either side and must give the fallback text, which
    // the loop above rejects for the real codes.
    EXPECT_STREQ(spi::describe(11), "unknown code");
    EXPECT_STREQ(spi::describe(-2), "unknown code");
}

} // namespace
