// Writes the PDT10 files that Plexar's Wine comparisons list and extract:
//   masked.pdt             a 45 x 19 picture with a mask
//   plain.pdt              a 45 x 19 picture without a mask
//   file-size-beyond.pdt   masked.pdt whose file_size claims one byte more than the file holds
#include "fixtures.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plexar_fixtures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const plexartest::Fixture masked = plexartest::makeFixture(45, 19, true, 5);
    const plexartest::Fixture plain = plexartest::makeFixture(45, 19, false, 6);
    std::vector<std::uint8_t> beyond = masked.block;
    plexartest::setLe32(beyond, plexartest::kFileSizeField, std::uint32_t(beyond.size() + 1));
    const bool ok = plexartest::writeFile(folder + "/masked.pdt", masked.block) &&
                    plexartest::writeFile(folder + "/plain.pdt", plain.block) &&
                    plexartest::writeFile(folder + "/file-size-beyond.pdt", beyond);
    if (!ok) {
        std::fprintf(stderr, "plexar_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
