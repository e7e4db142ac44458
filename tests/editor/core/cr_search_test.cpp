// The search for the next CR, in bytes and in UTF-16 units, against a plain loop: every start,
// texts of every length up to a few words, CRs at every place (word edges included) and units
// whose low or high byte alone is 0x0D.
#include "core/cr_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

template <class Unit> std::size_t plainNextCr(const Unit* p, std::size_t from, std::size_t n) {
    while (from < n && p[from] != Unit(0x0D))
        ++from;
    return from;
}

template <class Unit> void expectSameAsPlain(const std::basic_string<Unit>& text, const std::string& what) {
    for (std::size_t from = 0; from <= text.size(); ++from) {
        ASSERT_EQ(quillet::nextCr(text.data(), from, text.size()), plainNextCr(text.data(), from, text.size()))
            << what << ", from " << from;
        // Every CR from there on, in one pass.
        std::vector<std::size_t> each, plain;
        quillet::forEachCr(text.data(), from, text.size(), [&](std::size_t i) { each.push_back(i); });
        for (std::size_t i = plainNextCr(text.data(), from, text.size()); i < text.size();
             i = plainNextCr(text.data(), i + 1, text.size()))
            plain.push_back(i);
        ASSERT_EQ(each, plain) << what << ", every CR from " << from;
    }
}

template <class Unit> void checkEveryPlace(const Unit* fillers, std::size_t fillerCount) {
    for (std::size_t length = 0; length <= 72; ++length)
        for (std::size_t at = 0; at <= length; ++at)
            for (std::size_t f = 0; f < fillerCount; ++f) {
                std::basic_string<Unit> text(length, fillers[f]);
                if (at < length)
                    text[at] = Unit(0x0D);
                if (at + 9 < length)
                    text[at + 9] = Unit(0x0D); // a second CR a word or more on
                expectSameAsPlain(text, "length " + std::to_string(length) + ", CR at " + std::to_string(at) +
                                            ", filler " + std::to_string(f));
            }
}

TEST(CrSearch, BytesAsAPlainLoop) {
    const char fillers[] = {'a', '\n', char(0x8D), char(0xFF), char(0x0C), char(0x0E)};
    checkEveryPlace(fillers, std::size(fillers));
}

TEST(CrSearch, UnitsAsAPlainLoop) {
    const char16_t fillers[] = {
        u'a',      u'\n',           char16_t(0x0D0D) /* both bytes 0x0D */, char16_t(0x0D00), char16_t(0x000D + 0x100),
        u'\u65e5', char16_t(0xFFFF)};
    checkEveryPlace(fillers, std::size(fillers));
}

} // namespace
