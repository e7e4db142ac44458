// The pdt10enc tool end to end: BMP and PNG inputs of 24 and 32 bits written here, the tool run
// with --verify, its output decoded and compared; wrong input and usage give their exit codes.
#include "pdt10.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A small generated picture is written as BMP or PNG, handed to the encoder tool in a child
// process, and the file the tool leaves is decoded and compared with the picture in memory. The
// tool's path comes from the environment variable PDT10ENC, and the tests are skipped without it.
// Each test works in a temporary directory that the fixture creates and removes. The writers must
// finish and close their files before the tool starts, since the two processes share nothing but
// those files.
struct Rgba {
    int w, h;
    std::vector<std::uint8_t> px; // red, green, blue, alpha; rows top to bottom
};

Rgba sample(int w, int h) {
    Rgba img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    std::mt19937 rng(unsigned(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &img.px[(std::size_t(y) * w + x) * 4];
            // Blue is 77 for about three pixels in four and random otherwise, which mixes repeats
            // with pixels that are hard to match.
            p[0] = std::uint8_t(x * 9), p[1] = std::uint8_t(y * 5), p[2] = std::uint8_t(rng() % 4 == 0 ? rng() : 77);
            // Alpha forms three vertical bands; at width 37 they start at x = 0, 12 and 24. Pixels
            // under alpha 0 keep their colour, and the comparison later includes them.
            p[3] = std::uint8_t(x < w / 3 ? 0 : x < 2 * w / 3 ? 128 : 255);
        }
    return img;
}

// Appends the low `bytes` bytes of v, lowest first, as BMP fields are stored.
void put(std::vector<std::uint8_t>& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

void writeBmp(const fs::path& path, const Rgba& img, int bits, bool top_down) {
    const std::size_t bpp = bits / 8;
    // BMP rows are padded to a multiple of four: 37 pixels of 24 bits take 111 bytes and become
    // 112, while 148 bytes at 32 bits stay as they are.
    const std::size_t row = (img.w * bpp + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> b;
    b.push_back('B'), b.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, which is also the pixel offset
    // written below.
    put(b, std::uint32_t(54 + row * img.h), 4);
    put(b, 0, 4);
    put(b, 54, 4);
    put(b, 40, 4);
    put(b, std::uint32_t(img.w), 4);
    // A negative height marks rows stored from the top. The cast keeps the two's complement bits,
    // so -13 is written as 0xFFFFFFF3.
    put(b, std::uint32_t(top_down ? -img.h : img.h), 4);
    put(b, 1, 2);
    put(b, std::uint32_t(bits), 2);
    // These six zero fields, from compression to the colour counts, complete the 40 bytes of the
    // info header. Zero compression means plain rows.
    for (int i = 0; i < 6; ++i)
        put(b, 0, 4);
    for (int i = 0; i < img.h; ++i) {
        const int y = top_down ? i : img.h - 1 - i;
        std::size_t start = b.size();
        for (int x = 0; x < img.w; ++x) {
            const std::uint8_t* p = &img.px[(std::size_t(y) * img.w + x) * 4];
            b.push_back(p[2]), b.push_back(p[1]), b.push_back(p[0]);
            if (bits == 32)
                b.push_back(p[3]);
        }
        // Padding is measured from the start of this row, because the 54 bytes of header already
        // put the file position off a multiple of four.
        while (b.size() - start < row)
            b.push_back(0);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete on
    // return.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void writePng(const fs::path& path, const Rgba& img, bool alpha) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A fatal assertion needs a function that returns void, which is why this helper reports no
    // result.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, img.w, img.h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The buffer is sized for four channels; without alpha the first three quarters are filled and
    // written.
    std::vector<std::uint8_t> row(std::size_t(img.w) * 4);
    for (int y = 0; y < img.h; ++y) {
        std::size_t o = 0;
        for (int x = 0; x < img.w; ++x)
            for (int c = 0; c < (alpha ? 4 : 3); ++c)
                row[o++] = img.px[(std::size_t(y) * img.w + x) * 4 + c];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still holds, and has to happen before the tool opens the file.
    std::fclose(f);
}

// Returns the tool's exit code, -1 when it did not exit normally, or -100 when no tool is
// configured. An execv that fails shows up as 127.
int runTool(const std::vector<std::string>& args) {
    const char* tool = std::getenv("PDT10ENC");
    if (!tool)
        return -100;
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        // The array holds pointers into `args`, which outlives the call, and execv needs the null
        // entry at its end.
        argv.push_back(const_cast<char*>(tool));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(tool, argv.data());
        // _exit leaves out the exit handlers and stdio buffers inherited from the test process,
        // which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PDT10ENC"))
            GTEST_SKIP() << "PDT10ENC is not set";
        // The process id keeps test processes that run at the same time out of each other's files.
        m_dir = fs::temp_directory_path() / ("pdt10enc_test_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when no directory was made and the path is
        // still empty.
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }
    std::vector<std::uint8_t> read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Decodes `pdt` and compares colour with `img`; true when the block has a mask.
    bool expectPicture(const fs::path& pdt, const Rgba& img) {
        const auto b = read(pdt);
        EXPECT_EQ(pdt10::CheckPdtData(b), pdt10::Result::Success);
        const auto stride = *pdt10::rowStride(img.w);
        std::vector<std::uint8_t> bits(stride * img.h);
        pdt10::DecodeTarget t;
        t.width = img.w, t.height = img.h, t.bits = bits.data(), t.bits_size = bits.size();
        EXPECT_EQ(pdt10::DecodePlain(t, b), pdt10::Result::Success);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                // Output rows are bottom-up: in a picture 13 rows high, y = 0 is stored as row 12.
                const std::uint8_t* o = &bits[(img.h - 1 - y) * stride + 3 * x];
                const std::uint8_t* p = &img.px[(std::size_t(y) * img.w + x) * 4];
                if (o[0] != p[2] || o[1] != p[1] || o[2] != p[0]) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    // Stops at the first wrong pixel to keep the log short; the test has failed by
                    // then whatever is returned.
                    return false;
                }
            }
        return pdt10::readPdtHeader(b)->mask_offset != 0;
    }
    fs::path m_dir;
};

struct InputCase {
    const char* name;
    bool png;
    int bits; // 24 or 32
    // Has no effect for PNG input, where the writer takes no row order.
    bool top_down;
};

// Uses WithParamInterface because ToolTest already derives from the GoogleTest base class;
// TestWithParam would bring in a second one.
class ToolInputTest : public ToolTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ToolInputTest, EncodesAndVerifies) {
    const auto& c = GetParam();
    const Rgba img = sample(37, 13);
    const fs::path in = m_dir / (std::string("in") + (c.png ? ".png" : ".bmp"));
    if (c.png)
        writePng(in, img, c.bits == 32);
    else
        writeBmp(in, img, c.bits, c.top_down);
    const fs::path out = m_dir / "out.pdt";
    ASSERT_EQ(runTool({in.string(), out.string(), "--verify"}), 0);
    // A mask is expected exactly when the input has alpha. The second run overwrites the same
    // output, and there the option must drop the mask even for 32-bit input.
    EXPECT_EQ(expectPicture(out, img), c.bits == 32);
    ASSERT_EQ(runTool({in.string(), out.string(), "--no-mask"}), 0);
    EXPECT_FALSE(expectPicture(out, img));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ToolInputTest,
                         ::testing::Values(InputCase{"png24", true, 24, false}, InputCase{"png32", true, 32, false},
                                           InputCase{"bmp24", false, 24, false}, InputCase{"bmp32", false, 32, false},
                                           InputCase{"bmp24TopDown", false, 24, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, FailsCleanlyOnBadInputAndUsage) {
    const fs::path out = m_dir / "out.pdt";
    EXPECT_EQ(runTool({(m_dir / "missing.png").string(), out.string()}), 1);
    std::ofstream(m_dir / "junk.png") << "not a picture";
    EXPECT_EQ(runTool({(m_dir / "junk.png").string(), out.string()}), 1);
    // A BMP cut short in its rows.
    writeBmp(m_dir / "short.bmp", sample(8, 8), 24, false);
    // The full file is 54 + 8 * 24 = 246 bytes. Cut to 100, it keeps a whole header, one row and
    // 22 bytes of the next.
    fs::resize_file(m_dir / "short.bmp", 100);
    EXPECT_EQ(runTool({(m_dir / "short.bmp").string(), out.string()}), 1);
    // Checked after the three failed runs, which all named this path: a failure must leave no
    // output behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(runTool({"only-one-argument"}), 2);
    // Neither "a" nor "b" is expected to exist, yet the code must be 2 and not 1, so bad usage
    // takes precedence over unreadable input.
    EXPECT_EQ(runTool({"a", "b", "--frobnicate"}), 2);
}

} // namespace
