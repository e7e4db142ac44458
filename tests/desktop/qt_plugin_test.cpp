// The PDT10 Qt image-format plug-in through QImageReader, with the built plug-in's folder as the
// plug-in path (QT_PLUGIN_PATH): the format is listed, files are recognised by their signature
// and by their extension, and the pixels are the decoder's. Built once for Qt 6 and once for Qt 5.
#include "pdt10_pictures.h"
#include "temp_dir.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

using desktoptest::Picture;

// Copies the bytes, so the result stays valid after the vector is gone. The size goes through int
// and must fit in one.
QByteArray bytesOf(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

::testing::AssertionResult samePixels(const QImage& img, const Picture& p) {
    // The checks run from coarse to fine: a null image, the size and the format each end the
    // comparison before any pixel is read, so the loop indexes p only with coordinates both
    // pictures have.
    if (img.isNull())
        return ::testing::AssertionFailure() << "no image";
    if (img.width() != p.width || img.height() != p.height)
        return ::testing::AssertionFailure() << "size " << img.width() << " x " << img.height();
    // The mask decides the format. Without one the image must be RGB32, whose pixel() reports
    // alpha 255, which is why 255 is expected below.
    const QImage::Format want = p.mask ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (img.format() != want)
        return ::testing::AssertionFailure() << "format " << int(img.format()) << " instead of " << int(want);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Rows follow each other without padding. In the 37 x 23 picture, pixel (2, 1) has i =
            // 39: its colours are rgb[117] to rgb[119], its alpha rgba[159].
            const std::size_t i = std::size_t(y) * p.width + x;
            const QRgb got = img.pixel(x, y);
            const QRgb expected =
                qRgba(p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2], p.mask ? p.rgba[i * 4 + 3] : 255);
            if (got != expected)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << expected;
        }
    return ::testing::AssertionSuccess();
}

class QtPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function.
        static int argc = 1;
        static char name[] = "qt_plugin_test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process; an existing one is used and app then stays
        // null.
        if (!QCoreApplication::instance())
            app = new QCoreApplication(argc, argv);
    }
    static QCoreApplication* app;
};
QCoreApplication* QtPlugin::app = nullptr;

TEST_F(QtPlugin, FormatIsListed) {
    const auto formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("pdt10"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-pdt10"));
}

TEST_F(QtPlugin, ReadsTheDecodersPixels) {
    struct Shape {
        int w, h;
        bool mask;
    };
    for (const Shape s : {Shape{1, 1, false}, Shape{37, 23, true}, Shape{300, 200, false}, Shape{300, 200, true},
                          Shape{4100, 2, true}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + (s.mask ? " with mask" : ""));
        const Picture p = desktoptest::makePicture(s.w, s.h, s.mask, 5);
        testsupport::TempDir dir;
        // By extension (any case) and, under a name that says nothing, by the signature alone.
        for (const char* name : {"picture.pdt", "PICTURE.PDT", "picture.bin"}) {
            SCOPED_TRACE(name);
            // Each name gets the same bytes, so it makes no difference if the file system treats
            // the first two names as one file.
            desktoptest::writeFile(dir.file(name), p.block);
            QImageReader reader(QString::fromStdString(dir.file(name)));
            EXPECT_EQ(reader.format(), QByteArray("pdt10"));
            EXPECT_EQ(reader.size(), QSize(s.w, s.h));
            const QImage img = reader.read();
            EXPECT_TRUE(samePixels(img, p)) << reader.errorString().toStdString();
        }
        // From memory, with no name and no format given.
        QByteArray bytes = bytesOf(p.block);
        // QBuffer works on bytes through a pointer, so bytes is declared first and destroyed last.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        EXPECT_TRUE(samePixels(reader.read(), p));
    }
}

TEST_F(QtPlugin, DamagedFilesAreRefused) {
    const Picture p = desktoptest::makePicture(30, 20, true);
    std::vector<std::vector<std::uint8_t>> cases;
    // Prefixes of a valid block, the last just one byte short. The block must hold at least 32
    // bytes for these ranges to be valid.
    for (const std::size_t n :
         {std::size_t(8), std::size_t(31), std::size_t(32), p.block.size() / 2, p.block.size() - 1})
        cases.emplace_back(p.block.begin(), p.block.begin() + n);
    // A copy at full length, so only the two changed fields can cause the refusal.
    auto huge = p.block;
    desktoptest::put32(huge, 12, 20000);
    desktoptest::put32(huge, 16, 20000);
    cases.push_back(huge);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Cases 0 to 4 are the prefixes in the order above, case 5 is the block with the changed
        // fields.
        SCOPED_TRACE("case " + std::to_string(i));
        QByteArray bytes = bytesOf(cases[i]);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "pdt10");
        EXPECT_TRUE(reader.read().isNull());
    }
    // Not a PDT10 at all: the plug-in does not claim it.
    QByteArray other("PDT11\0\0\0 some other bytes of a file", 36);
    // The explicit length of 36 keeps what follows the embedded zeros: 8 bytes up to the last of
    // them, 27 of text and the literal's closing zero.
    QBuffer buffer(&other);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_NE(reader.format(), QByteArray("pdt10"));
}

} // namespace
