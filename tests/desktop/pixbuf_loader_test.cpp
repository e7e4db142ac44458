// The PDT10 gdk-pixbuf loader through gdk-pixbuf itself: a private loaders cache made by
// gdk-pixbuf-query-loaders (GDK_PIXBUF_MODULE_FILE) from the built module and the system's
// loaders, gdk_pixbuf_new_from_file and a loader fed in pieces of every size, damaged and
// truncated files, and gdk-pixbuf-thumbnailer with a private MIME database.
#include "pdt10_pictures.h"
#include "temp_dir.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using desktoptest::Picture;

// Turns an unset variable into an empty string, since building a std::string from a null pointer
// is undefined. Callers therefore cannot tell unset from empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs a program; its standard output, or the reason it failed in `why`.
bool run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, std::string& out,
         std::string& why) {
    // g_spawn_sync wants a null-terminated array of non-const pointers. These borrow the strings
    // of `args`, which outlive the call, and the spawn does not write to them.
    std::vector<gchar*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    // A copy of this process's environment: changes to it reach only the child. g_environ_setenv
    // may move the array, so its result has to replace `envp` each time.
    gchar** envp = g_get_environ();
    // Later entries overwrite earlier ones of the same name, so the preload variables win over
    // `extraEnv`.
    std::vector<std::string> vars = extraEnv;
    if (const std::string preload = env("PDT10_FOREIGN_PRELOAD"); !preload.empty()) {
        vars.push_back("LD_PRELOAD=" + preload); // the sanitizer's runtime, for a loader built with it
        // Leaks in the foreign program would otherwise give it a failing exit status, and run()
        // would report a failure that has nothing to do with the loader.
        vars.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    for (const auto& e : vars) {
        // Splits at the first '=', so a value may itself contain one: "XDG_DATA_HOME=/a=b" has eq
        // 13 and gives the value "/a=b". Each entry must contain a '='.
        const auto eq = e.find('=');
        envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    gchar* sout = nullptr;
    gchar* serr = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool spawned =
        g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &sout, &serr, &status, &error);
    g_strfreev(envp);
    // `status` means something only when the spawn succeeded, hence the short circuit. A non-zero
    // exit or death by a signal counts as failure.
    bool ok = spawned && g_spawn_check_wait_status(status, nullptr);
    out = sout ? sout : "";
    // `error` is set when the program could not be started; when it ran and failed, its standard
    // error is the reason. On success `why` may still hold warnings.
    why = error ? error->message : (serr ? serr : "");
    g_free(sout);
    g_free(serr);
    // g_free accepts null but g_error_free does not, so only this one is guarded.
    if (error)
        g_error_free(error);
    return ok;
}

// The loaders cache and a MIME database that knows image/x-pdt10, made once before gdk-pixbuf is
// first used (it reads GDK_PIXBUF_MODULE_FILE and the MIME database once).
class DesktopSetup : public ::testing::Environment {
public:
    // googletest calls this before the first test runs. The order inside matters: the module cache
    // must be written before its path is exported, and the MIME database compiled before
    // XDG_DATA_HOME points at it.
    void SetUp() override {
        dir = std::make_unique<testsupport::TempDir>();
        // The program, the module under test, then the system's modules. GDK_PIXBUF_MODULE_FILE
        // replaces the default cache instead of adding to it, so the system's loaders must be
        // queried as well or they would be missing.
        std::vector<std::string> args{env("PDT10_QUERY_LOADERS"), env("PDT10_PIXBUF_LOADER")};
        for (const auto& f : std::filesystem::directory_iterator(env("PDT10_SYSTEM_LOADERS")))
            if (f.path().extension() == ".so")
                args.push_back(f.path().string());
        std::string out, why;
        ASSERT_TRUE(run(args, {}, out, why)) << why;
        // A successful exit alone does not show that this module was taken, so its name is looked
        // for in the listing.
        ASSERT_NE(out.find("libpixbufloader-pdt10.so"), std::string::npos) << out;
        cache = dir->file("loaders.cache");
        std::ofstream(cache) << out;
        // Set in the test process itself, where the gdk-pixbuf calls of the tests run; programs
        // started by run() inherit it through g_get_environ.
        setenv("GDK_PIXBUF_MODULE_FILE", cache.c_str(), 1);

        dataHome = dir->file("share");
        // update-mime-database reads the XML files in `packages` below the directory it is given
        // and writes the compiled database beside them. XDG_DATA_HOME has to name the parent of
        // `mime`, not `mime` itself.
        std::filesystem::create_directories(dataHome + "/mime/packages");
        std::filesystem::copy_file(env("TOOLKIT_SOURCE") + "/desktop/data/pdt10.xml",
                                   dataHome + "/mime/packages/pdt10.xml");
        ASSERT_TRUE(run({"update-mime-database", dataHome + "/mime"}, {}, out, why)) << why;
        // gdk-pixbuf picks the loader of a file by its content type, from the MIME database.
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    // A member and not a local of SetUp, because `cache` and `dataHome` name paths inside it that
    // the tests use after SetUp has returned.
    std::unique_ptr<testsupport::TempDir> dir;
    std::string cache;
    std::string dataHome;
};

// Registered during static initialisation, so it is in place before the tests start. googletest
// owns the object and it must not be deleted here; the pointer is kept so that the thumbnailer
// test can pass on its paths.
DesktopSetup* const setup = static_cast<DesktopSetup*>(::testing::AddGlobalTestEnvironment(new DesktopSetup));

::testing::AssertionResult samePixels(GdkPixbuf* pb, const Picture& p) {
    // The checks go from coarse to fine and the first difference ends the comparison, so the
    // message names the first wrong pixel in row order.
    if (!pb)
        return ::testing::AssertionFailure() << "no pixbuf";
    // makePicture leaves `rgb` empty when its own decode fails; the loop below would then index an
    // empty vector.
    if (p.rgb.empty())
        return ::testing::AssertionFailure() << "the decoder did not decode the fixture";
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    if (w != p.width || h != p.height)
        return ::testing::AssertionFailure() << "size " << w << " x " << h;
    // Must come before the pixel loop, which reads q[3] for a masked picture and so relies on
    // there being four channels of one byte each.
    if (bool(gdk_pixbuf_get_has_alpha(pb)) != p.mask || gdk_pixbuf_get_n_channels(pb) != (p.mask ? 4 : 3) ||
        gdk_pixbuf_get_bits_per_sample(pb) != 8 || gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB)
        return ::testing::AssertionFailure() << "layout: alpha " << gdk_pixbuf_get_has_alpha(pb) << ", "
                                             << gdk_pixbuf_get_n_channels(pb) << " channels";
    const int n = gdk_pixbuf_get_n_channels(pb);
    // Rows may end in padding, so a row starts at y * stride and not at y * w * n.
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* q = px + std::size_t(y) * stride + std::size_t(x) * n;
            // The expected pixels are packed without padding. In a picture 37 wide, pixel (2, 1)
            // has i = 39: its colour starts at rgb[117] and its alpha is rgba[159].
            const std::size_t i = std::size_t(y) * w + x;
            for (int c = 0; c < 3; ++c)
                if (q[c] != p.rgb[i * 3 + c])
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c << ": "
                                                         << int(q[c]) << " instead of " << int(p.rgb[i * 3 + c]);
            // Alpha is compared with the encoder's input, because `rgb` holds colour only. The
            // mask must therefore survive encoding and loading exactly.
            if (p.mask && q[3] != p.rgba[i * 4 + 3])
                return ::testing::AssertionFailure() << "alpha at " << x << "," << y << ": " << int(q[3])
                                                     << " instead of the mask's " << int(p.rgba[i * 4 + 3]);
        }
    return ::testing::AssertionSuccess();
}

// The outcome of one loader run, filled by loadInPieces. The destructor drops the pixbuf reference
// and frees the error, so pass it by reference: a copy would release both twice.
struct Loaded {
    GdkPixbuf* pixbuf = nullptr; // owned
    GError* error = nullptr;     // owned
    bool sizeSeen = false;
    ~Loaded() {
        if (pixbuf)
            g_object_unref(pixbuf);
        if (error)
            g_error_free(error);
    }
};

// Feeds `bytes` to a loader of the pdt10 type in pieces of `piece` bytes, then closes it.
void loadInPieces(const std::vector<std::uint8_t>& bytes, std::size_t piece, Loaded& r) {
    // Naming the type skips gdk-pixbuf's detection by content, so even bytes with a wrong
    // signature reach the PDT10 module and its own error can be checked.
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("pdt10", &error);
    // A fatal assertion in a helper returns from the helper only. The caller goes on with an empty
    // `r`, which samePixels then reports as "no pixbuf".
    ASSERT_NE(loader, nullptr) << (error ? error->message : "");
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // The handler writes through a raw pointer into `r`, which outlives the loader.
    g_signal_connect(loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader*, int, int, gpointer seen) { *static_cast<bool*>(seen) = true; }),
                     &r.sizeSeen);
    bool ok = true;
    // Stops at the first refused write. The last piece is shortened: 250 bytes in pieces of 100 go
    // in as 100, 100 and 50. Empty input makes no write at all, so its error can come only from
    // the close.
    for (std::size_t at = 0; ok && at < bytes.size(); at += piece)
        ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(piece, bytes.size() - at), &r.error);
    if (ok) {
        ok = gdk_pixbuf_loader_close(loader, &r.error);
    } else {
        // A loader must be closed before its last reference goes, even after a failed write. The
        // error of the write is already in r.error, and a GError must not be set over another, so
        // this close reports nowhere.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    // The loader owns the pixbuf it returns. A reference is taken here, before the loader is
    // released, so that the pixbuf outlives it.
    if (ok && gdk_pixbuf_loader_get_pixbuf(loader))
        r.pixbuf = static_cast<GdkPixbuf*>(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    g_object_unref(loader);
}

struct Shape {
    int width, height;
    bool mask;
};

// googletest allows only letters, digits and underscores in these names and needs them unique; the
// suffix keeps 1x1 apart from 1x1_mask.
std::string shapeName(const ::testing::TestParamInfo<Shape>& i) {
    return std::to_string(i.param.width) + "x" + std::to_string(i.param.height) + (i.param.mask ? "_mask" : "");
}

class PixbufPictures : public ::testing::TestWithParam<Shape> {};

// Here gdk-pixbuf picks the loader by itself, so this also depends on the module cache and MIME
// database made by DesktopSetup.
TEST_P(PixbufPictures, FromFileGivesTheDecodersPixels) {
    const Picture p = desktoptest::makePicture(GetParam().width, GetParam().height, GetParam().mask);
    testsupport::TempDir dir;
    desktoptest::writeFile(dir.file("picture.pdt"), p.block);
    GError* error = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(dir.file("picture.pdt").c_str(), &error);
    ASSERT_NE(pb, nullptr) << (error ? error->message : "");
    EXPECT_TRUE(samePixels(pb, p));
    g_object_unref(pb);

    int w = 0, h = 0;
    // The format belongs to gdk-pixbuf and is not freed; the name is a copy and is.
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(dir.file("picture.pdt").c_str(), &w, &h);
    ASSERT_NE(format, nullptr);
    gchar* name = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(name, "pdt10");
    g_free(name);
    EXPECT_EQ(w, p.width);
    EXPECT_EQ(h, p.height);
}

TEST_P(PixbufPictures, LoaderFedInPiecesGivesTheDecodersPixels) {
    const Picture p = desktoptest::makePicture(GetParam().width, GetParam().height, GetParam().mask, 7);
    // One byte puts a boundary at every position; 31 stops one byte short of the 32-byte header,
    // so the header is completed by the second write; the block's own size gives a single write. A
    // piece larger than the block is clamped in loadInPieces.
    for (const std::size_t piece :
         {std::size_t(1), std::size_t(7), std::size_t(31), std::size_t(4096), p.block.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        Loaded r;
        loadInPieces(p.block, piece, r);
        ASSERT_EQ(r.error, nullptr) << r.error->message;
        EXPECT_TRUE(samePixels(r.pixbuf, p));
    }
}

// 1 x 1 is the smallest picture; a row of 37 pixels is 111 colour bytes, not a multiple of 4, so
// row padding counts; the last two are very wide and very tall.
INSTANTIATE_TEST_SUITE_P(Shapes, PixbufPictures,
                         ::testing::Values(Shape{1, 1, false}, Shape{1, 1, true}, Shape{37, 23, true},
                                           Shape{300, 200, false}, Shape{300, 200, true}, Shape{4100, 2, true},
                                           Shape{2, 700, false}),
                         shapeName);

// Viewers list the files they can open from gdk-pixbuf's formats: PDT10 is one, by its MIME type
// and extension; and a caller that asks for the size alone gets it from the header.
TEST(PixbufLoader, FormatIsListedAndSizeComesFromTheHeader) {
    bool listed = false;
    // The caller owns the list's nodes but not the formats in them, which is why g_slist_free
    // alone is enough at the end.
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        auto* format = static_cast<GdkPixbufFormat*>(f->data);
        gchar* name = gdk_pixbuf_format_get_name(format);
        if (std::string(name) == "pdt10") {
            // Both arrays are copies that end in a null pointer. Only the first entry of each is
            // compared, after checking that there is one.
            gchar** mime = gdk_pixbuf_format_get_mime_types(format);
            gchar** ext = gdk_pixbuf_format_get_extensions(format);
            listed = mime[0] && std::string(mime[0]) == "image/x-pdt10" && ext[0] && std::string(ext[0]) == "pdt";
            EXPECT_FALSE(gdk_pixbuf_format_is_writable(format));
            g_strfreev(mime);
            g_strfreev(ext);
        }
        g_free(name);
    }
    g_slist_free(formats);
    EXPECT_TRUE(listed);

    const Picture p = desktoptest::makePicture(300, 200, true);
    testsupport::TempDir dir;
    // 100 bytes are the 32-byte header and 68 bytes of what follows, while the header still
    // declares the full size. Asking for the size must succeed although the picture could not be
    // loaded.
    desktoptest::writeFile(dir.file("cut.pdt"), std::vector<std::uint8_t>(p.block.begin(), p.block.begin() + 100));
    int w = 0, h = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(dir.file("cut.pdt").c_str(), &w, &h);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
}

struct Signals {
    int width = 0, height = 0; // from size-prepared
    // A count and not a flag, so that a second announcement would show.
    int prepared = 0;          // area-prepared
};

// The caller owns the loader. Both handlers keep a pointer to `s`, which must therefore live as
// long as the loader can still emit signals.
GdkPixbufLoader* watchedLoader(Signals& s) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("pdt10", nullptr);
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader*, int w, int h, gpointer data) {
                         static_cast<Signals*>(data)->width = w;
                         static_cast<Signals*>(data)->height = h;
                     }),
                     &s);
    g_signal_connect(loader, "area-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader*, gpointer data) { ++static_cast<Signals*>(data)->prepared; }), &s);
    return loader;
}

// The size is announced as soon as the header is in; the pixbuf is made when the whole block is.
TEST(PixbufLoader, SizeIsAnnouncedOnceTheHeaderIsIn) {
    const Picture p = desktoptest::makePicture(64, 48, true);
    Signals s;
    GdkPixbufLoader* loader = watchedLoader(s);
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, p.block.data(), pdt10::kHeaderSize, nullptr));
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 48);
    EXPECT_EQ(s.prepared, 0);
    // Everything but the final byte goes in next, so the test pins the moment the picture appears:
    // not one byte early, and in the write that completes the block, before any close.
    const std::size_t last = p.block.size() - 1;
    ASSERT_TRUE(
        gdk_pixbuf_loader_write(loader, p.block.data() + pdt10::kHeaderSize, last - pdt10::kHeaderSize, nullptr));
    EXPECT_EQ(s.prepared, 0);
    EXPECT_EQ(gdk_pixbuf_loader_get_pixbuf(loader), nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, p.block.data() + last, 1, nullptr));
    EXPECT_EQ(s.prepared, 1);
    // Borrowed from the loader, so it is not released here and must be used before the loader is.
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_NE(pb, nullptr);
    EXPECT_TRUE(samePixels(pb, p));
    EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    g_object_unref(loader);
}

// A header that declares a picture of 200 million pixels in a 100 MB file, in a file that ends
// after 64 KB: the size is announced, but neither the copy of the file nor the 800 MB picture is
// asked for before the file ends.
TEST(PixbufLoader, HugePictureInAShortFileIsNeverAllocated) {
    std::vector<std::uint8_t> bytes(65536, 0);
    std::copy_n(pdt10::kMagic, 8, bytes.begin());
    // The declared file size is at offset 8, the width at 12 and the height at 16. The field at 28
    // stays 0, which means no mask.
    desktoptest::put32(bytes, 8, 100u << 20);
    desktoptest::put32(bytes, 12, 20000);
    desktoptest::put32(bytes, 16, 10000);
    Signals s;
    GdkPixbufLoader* loader = watchedLoader(s);
    GError* error = nullptr;
    // 65536 is 16 times 4096, so the fixed piece length ends exactly at the end of the buffer;
    // another buffer size would need a shorter last piece. Each write has to succeed, as the
    // missing bytes are known only at the close.
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        ASSERT_TRUE(gdk_pixbuf_loader_write(loader, bytes.data() + at, 4096, &error));
    EXPECT_FALSE(gdk_pixbuf_loader_close(loader, &error));
    EXPECT_EQ(s.width, 20000);
    EXPECT_EQ(s.prepared, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->message).find("truncated"), std::string::npos) << error->message;
    g_error_free(error);
    g_object_unref(loader);
}

// Bytes after the end the header declares are ignored, as other image loaders ignore them.
TEST(PixbufLoader, BytesAfterTheBlockAreIgnored) {
    const Picture p = desktoptest::makePicture(40, 30, true);
    auto bytes = p.block;
    // The declared size is left alone. With 1000 extra bytes in pieces of 100, several writes lie
    // wholly past the block's end and must be accepted too.
    bytes.insert(bytes.end(), 1000, 0xAB);
    Loaded r;
    loadInPieces(bytes, 100, r);
    ASSERT_EQ(r.error, nullptr) << r.error->message;
    EXPECT_TRUE(samePixels(r.pixbuf, p));
}

// A block that declares far more bytes than its picture can use (16 MB of padding between its
// streams) is read whole, but only the parts the decoder reads are kept.
TEST(PixbufLoader, PaddedBlockGivesThePicture) {
    const Picture p = desktoptest::makePicture(20, 10, true);
    const auto h = *pdt10::readPdtHeader(p.block);
    // The header and the colour stream, up to where the mask stream starts; the zero bytes go
    // between the two streams.
    std::vector<std::uint8_t> padded(p.block.begin(), p.block.begin() + h.mask_offset);
    padded.resize(padded.size() + (16u << 20), 0);
    // Taken after the padding and before the mask stream is appended, so it is the mask's new
    // offset: the old one plus 16777216.
    const std::uint32_t maskAt = std::uint32_t(padded.size());
    padded.insert(padded.end(), p.block.begin() + h.mask_offset, p.block.end());
    // Size and mask offset have to change together, or the header would no longer describe the
    // moved mask stream.
    desktoptest::put32(padded, 8, std::uint32_t(padded.size()));
    desktoptest::put32(padded, 28, maskAt);
    Loaded r;
    loadInPieces(padded, 65536, r);
    ASSERT_EQ(r.error, nullptr) << r.error->message;
    EXPECT_TRUE(samePixels(r.pixbuf, p));
}

struct Damage {
    const char* name;
    std::vector<std::uint8_t> bytes;
    GdkPixbufError code;
    const char* says; // part of the message
};

// Each entry breaks one thing in an otherwise well-formed block, so the expected message shows
// which check caught it. Both lambdas take the block by value, which leaves the fixtures intact
// and lets calls be nested.
std::vector<Damage> damagedFiles() {
    const Picture plain = desktoptest::makePicture(30, 20, false);
    const Picture masked = desktoptest::makePicture(30, 20, true);
    std::vector<Damage> d;
    // Shortens the bytes but not the size declared in the header; that mismatch is what makes a
    // file count as truncated.
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    auto field = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        desktoptest::put32(b, at, v);
        return b;
    };
    auto notPdt = plain.block;
    // Changes the signature from PDT10 to PDT11.
    notPdt[4] = '1';
    d.push_back({"other_signature", notPdt, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "signature"});
    d.push_back({"empty", {}, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "empty"});
    d.push_back({"cut_in_header", cut(plain.block, 20), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "32-byte header"});
    d.push_back({"cut_after_header", cut(plain.block, 32), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "truncated"});
    d.push_back(
        {"cut_in_colour", cut(plain.block, plain.block.size() / 2), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "truncated"});
    d.push_back(
        {"cut_in_mask", cut(masked.block, masked.block.size() - 1), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "truncated"});
    d.push_back({"zero_width", field(plain.block, 12, 0), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "not a valid size"});
    // Read as a signed 32-bit number, 0xFFFFFFFF is -1.
    d.push_back(
        {"negative_height", field(plain.block, 16, 0xFFFFFFFF), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "not a valid size"});
    // 40000 x 40000 pixels at 3 bytes are 4.8 GB, over the limit. The next case, 20000 x 20000,
    // takes 1.2 GB at 3 bytes and stays below it, so it reaches the check against the file's
    // length.
    d.push_back({"picture_over_2GB", field(field(plain.block, 12, 40000), 16, 40000), GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                 "larger than"});
    // 20000 x 20000 pixels cannot come out of a few hundred bytes: refused before the 1.6 GB
    // pixbuf is asked for.
    d.push_back({"huge_picture_small_file", field(field(plain.block, 12, 20000), 16, 20000),
                 GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "cannot hold"});
    d.push_back({"mask_beyond_end", field(masked.block, 28, std::uint32_t(masked.block.size() + 1)),
                 GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "beyond the end"});
    d.push_back(
        {"size_below_header", field(plain.block, 8, 16), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "shorter than the header"});
    // Streams that end early with sizes that still add up: the declared size is the length.
    {
        pdt10enc::EncodeOptions o;
        // A picture of one colour would shrink to very little with back references; as literals
        // its stream is long enough for the cut to leave it incomplete.
        o.literals_only = true;
        o.no_mask = true;
        std::vector<std::uint8_t> px(8 * 8 * 4, 0x77);
        auto b = pdt10enc::encodePdt10({px.data(), 8, 8, pdt10enc::PixelFormat::Rgba, 0}, o);
        // Leaves 8 bytes of colour stream for 64 pixels, which need 192 bytes as literals.
        b.resize(40);
        d.push_back({"colour_stream_ends", field(b, 8, 40), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "colour data ends"});
    }
    {
        pdt10enc::EncodeOptions o;
        o.literals_only = true;
        std::vector<std::uint8_t> px(8 * 8 * 4, 0x77);
        // Alpha is the fourth byte of a pixel, so indexes 3, 11, 19 are pixels 0, 2, 4: their
        // alpha becomes 0x10 while the others keep 0x77.
        for (std::size_t i = 3; i < px.size(); i += 8)
            px[i] = 0x10; // a mask that does not repeat
        auto b = pdt10enc::encodePdt10({px.data(), 8, 8, pdt10enc::PixelFormat::Rgba, 0}, o);
        const auto h = *pdt10::readPdtHeader(b);
        // Keeps the whole colour stream and two bytes of the mask stream, so the colours decode
        // and only the mask runs out.
        b.resize(h.mask_offset + 2);
        d.push_back({"mask_stream_ends", field(b, 8, std::uint32_t(b.size())), GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                     "mask data ends"});
    }
    return d;
}

TEST(PixbufLoader, DamagedFilesGiveAClearError) {
    testsupport::TempDir dir;
    for (const Damage& c : damagedFiles()) {
        SCOPED_TRACE(c.name);
        // Pieces of 3 split the signature and every later field; 100000 is more than any of these
        // files, so they arrive in one write. Both must give the same error.
        for (const std::size_t piece : {std::size_t(3), std::size_t(100000)}) {
            Loaded r;
            loadInPieces(c.bytes, piece, r);
            EXPECT_EQ(r.pixbuf, nullptr);
            // Fatal, because the lines after it dereference the error.
            ASSERT_NE(r.error, nullptr);
            EXPECT_EQ(r.error->domain, GDK_PIXBUF_ERROR);
            EXPECT_EQ(r.error->code, c.code) << r.error->message;
            EXPECT_NE(std::string(r.error->message).find(c.says), std::string::npos) << r.error->message;
            if (std::string(c.name) == "huge_picture_small_file") {
                EXPECT_FALSE(r.sizeSeen) << "the size was announced before the header was refused";
            }
        }
        // Through the file: a GError too (which one depends on whether the signature is seen).
        desktoptest::writeFile(dir.file("damaged.pdt"), c.bytes);
        GError* error = nullptr;
        GdkPixbuf* pb = gdk_pixbuf_new_from_file(dir.file("damaged.pdt").c_str(), &error);
        EXPECT_EQ(pb, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        g_error_free(error);
    }
}

// gdk-pixbuf-thumbnailer, as the file managers run it (the .thumbnailer entry's command), with
// the private loaders cache and a MIME database that knows image/x-pdt10: its thumbnail is
// gdk-pixbuf's own scaling of the decoded picture.
TEST(PixbufThumbnailer, ThumbnailMatchesAScaledDecode) {
    for (const bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "with mask" : "without mask");
        const Picture p = desktoptest::makePicture(300, 200, mask, 3);
        testsupport::TempDir dir;
        desktoptest::writeFile(dir.file("picture.pdt"), p.block);
        std::string out, why;
        // The size bounds the longer side: 300 x 200 becomes 128 wide. The paths of the private
        // cache and database are handed over explicitly.
        ASSERT_TRUE(run({"gdk-pixbuf-thumbnailer", "-s", "128", dir.file("picture.pdt"), dir.file("thumb.png")},
                        {"GDK_PIXBUF_MODULE_FILE=" + setup->cache, "XDG_DATA_HOME=" + setup->dataHome}, out, why))
            << why;
        GError* error = nullptr;
        GdkPixbuf* thumb = gdk_pixbuf_new_from_file(dir.file("thumb.png").c_str(), &error);
        ASSERT_NE(thumb, nullptr) << (error ? error->message : "");
        const int tw = gdk_pixbuf_get_width(thumb), th = gdk_pixbuf_get_height(thumb);
        EXPECT_EQ(std::max(tw, th), 128);
        // The height rounded to the nearest pixel: 200 * 128 + 150 = 25750, divided by 300 gives
        // 85.
        EXPECT_EQ(th, (200 * 128 + 150) / 300);

        // The same pixels scaled by gdk-pixbuf from the decoder's output.
        std::vector<std::uint8_t> rgba(std::size_t(p.width) * p.height * 4);
        // Joins the decoder's colours with the encoder's alpha, which is 255 everywhere when there
        // is no mask.
        for (std::size_t i = 0; i < std::size_t(p.width) * p.height; ++i) {
            std::copy_n(&p.rgb[i * 3], 3, &rgba[i * 4]);
            rgba[i * 4 + 3] = p.rgba[i * 4 + 3];
        }
        // The pixbuf uses `rgba` in place and has no destroy function, so the vector must outlive
        // it. It has four channels with or without a mask, hence the fixed step of 4 in the
        // comparison.
        GdkPixbuf* full = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, p.width, p.height,
                                                   p.width * 4, nullptr, nullptr);
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, tw, th, GDK_INTERP_BILINEAR);
        const int tn = gdk_pixbuf_get_n_channels(thumb), ts = gdk_pixbuf_get_rowstride(thumb);
        const int ss = gdk_pixbuf_get_rowstride(scaled);
        const guchar* a = gdk_pixbuf_read_pixels(thumb);
        const guchar* b = gdk_pixbuf_read_pixels(scaled);
        int worst = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const guchar* q = a + y * ts + x * tn;
                const guchar* s = b + y * ss + x * 4;
                // A thumbnail with three channels counts as opaque, so both kinds can be compared
                // with the four-channel reference.
                const int alpha = tn == 4 ? q[3] : 255;
                worst = std::max(worst, std::abs(alpha - s[3]));
                if (s[3] > 0) // colour under full transparency means nothing
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(q[c]) - int(s[c])));
            }
        EXPECT_LE(worst, 2) << "largest difference of a channel";
        g_object_unref(scaled);
        g_object_unref(full);
        g_object_unref(thumb);
    }
}

} // namespace
