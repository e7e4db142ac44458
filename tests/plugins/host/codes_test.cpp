// Result codes: the decoder's results reach the host as the interface codes of the same meaning,
// and every interface code has its own description.
#include "host/decoder_codes.h"
#include "host/susie.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using spi::Result;

// The two enums are distinct types, so each expected pairing is spelled out here instead of being
// computed by a cast.
struct CodePair {
    pdt10::Result decoder;
    Result host;
};

class DecoderCodes : public ::testing::TestWithParam<CodePair> {};

TEST_P(DecoderCodes, MapToTheInterfaceCodeOfTheSameMeaning) {
    EXPECT_EQ(spi::fromDecoder(GetParam().decoder), GetParam().host);
    // The numbers must match as well as the enumerators, so a code keeps its value when it passes
    // from decoder to host.
    EXPECT_EQ(spi::toInt(spi::fromDecoder(GetParam().decoder)), pdt10::toInt(GetParam().decoder));
}

INSTANTIATE_TEST_SUITE_P(Every, DecoderCodes,
                         ::testing::Values(CodePair{pdt10::Result::NotImplemented, Result::NotImplemented},
                                           CodePair{pdt10::Result::Success, Result::Success},
                                           CodePair{pdt10::Result::UnknownFormat, Result::UnknownFormat},
                                           CodePair{pdt10::Result::BrokenData, Result::BrokenData},
                                           CodePair{pdt10::Result::NoMemory, Result::NoMemory},
                                           CodePair{pdt10::Result::MemoryError, Result::MemoryError}));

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
