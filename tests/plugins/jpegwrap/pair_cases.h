// The pair test's table of cases, shared by the logic tests and the tests through the exports:
// a pair that passes every step, and changes that make exactly one step fail or just pass.
#pragma once

#include "jpegwrap.h"
#include "test_support.h"

namespace jwtest {

using jpegwrap::PairCheck;

// A pair that passes every step: a white picture with a red block, its mask black under the block
// and white elsewhere (W = 16, H = 8; the middle row 4 and the column W / 4 = 4 cross the block).
inline Image basePair() {
    Image img(16, 8, kWhite);
    for (std::size_t y = 2; y < 6; ++y)
        for (std::size_t x = 2; x < 6; ++x) {
            img.set(x, y, {0, 0, 200});
            img.set(8 + x, y, kBlack);
        }
    return img;
}

struct PairCase {
    const char* name;
    void (*change)(Image&);
    PairCheck expected;
};

inline const PairCase kPairCases[] = {
    {"base", [](Image&) {}, PairCheck::Pair},
    {"topLeft250",
     [](Image& i) {
         i.set(0, 7, {255, 250, 255});
     },
     PairCheck::TopLeftNotWhite},
    {"topLeft251",
     [](Image& i) {
         i.set(0, 7, {251, 251, 251});
     },
     PairCheck::Pair},
    {"bottomLeftDark", [](Image& i) { i.set(0, 0, kBlack); }, PairCheck::Pair},
    {"middleMaskSpread5",
     [](Image& i) {
         i.set(8 + 6, 4, {100, 105, 101});
     },
     PairCheck::MiddleRowNoMask},
    {"middleMaskSpread4",
     [](Image& i) {
         i.set(8 + 6, 4, {100, 104, 101});
     },
     PairCheck::Pair},
    // Column 0 of the mask half is outside the middle line.
    {"middleMaskColumn0Coloured",
     [](Image& i) {
         i.set(8, 4, {0, 0, 255});
     },
     PairCheck::Pair},
    {"middleThreeWhiteMaskOverDark",
     [](Image& i) {
         for (std::size_t x : {1, 6, 7})
             i.set(x, 4, grey(250));
     },
     PairCheck::MiddleRowNoMask},
    {"middleTwoWhiteMaskOverDark",
     [](Image& i) {
         for (std::size_t x : {6, 7})
             i.set(x, 4, grey(250));
     },
     PairCheck::Pair},
    // A mask blue of 250 is not white: it does not count.
    {"middleMask250OverDark",
     [](Image& i) {
         for (std::size_t x : {1, 6, 7}) {
             i.set(x, 4, grey(100));
             i.set(8 + x, 4, grey(250));
         }
     },
     PairCheck::Pair},
    {"quarterMaskSpread5",
     [](Image& i) {
         i.set(8 + 4, 0, {10, 15, 10});
     },
     PairCheck::QuarterColumnNoMask},
    {"quarterThreeWhiteMaskOverDark",
     [](Image& i) {
         for (std::size_t y : {0, 1, 7})
             i.set(4, y, grey(200));
     },
     PairCheck::QuarterColumnNoMask},
    {"quarterTwoWhiteMaskOverDark",
     [](Image& i) {
         for (std::size_t y : {0, 7})
             i.set(4, y, grey(200));
     },
     PairCheck::Pair},
    {"greyPicture",
     [](Image& i) {
         for (std::size_t y = 2; y < 6; ++y)
             for (std::size_t x = 2; x < 6; ++x)
                 i.set(x, y, {92, 100, 96}); // spread 8
     },
     PairCheck::GreyPicture},
    {"onePixelSpread9",
     [](Image& i) {
         for (std::size_t y = 2; y < 6; ++y)
             for (std::size_t x = 2; x < 6; ++x)
                 i.set(x, y, grey(90));
         i.set(7, 7, {91, 100, 100});
     },
     PairCheck::Pair},
};

} // namespace jwtest
