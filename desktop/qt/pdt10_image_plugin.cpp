/*
 * Connects PDT10 decoding to Qt's image reader. The plug-in decides by format name or by peeking
 * at the signature whether it is responsible, and creates a handler bound to the device. The
 * handler can report the size from a peeked header without consuming anything, so a later read
 * still starts at the signature. read gathers the block, allocates the image and decodes into it,
 * logging a warning when the data is bad.
 */
#include "pdt10_image_plugin.h"

#include "pdt10_pixels.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QVariant>
#include <QtGlobal>

#include <cstring>

namespace {

// Bytes read from the device at a time while the block is gathered.
constexpr qint64 kReadPiece = 64 * 1024;

} // namespace

bool Pdt10Handler::canRead(QIODevice* device) {
    if (!device)
        return false;
    const QByteArray head = device->peek(sizeof pdt10::kMagic);
    return head.size() == qsizetype(sizeof pdt10::kMagic) &&
           std::memcmp(head.constData(), pdt10::kMagic, sizeof pdt10::kMagic) == 0;
}

bool Pdt10Handler::canRead() const {
    if (!canRead(device()))
        return false;
    setFormat("pdt10");
    return true;
}

bool Pdt10Handler::read(QImage* image) {
    QIODevice* d = device();
    if (!d || !image)
        return false;
    pdt10desktop::BlockAssembler block;
    QByteArray piece;
    while (!block.complete()) {
        piece = d->read(kReadPiece);
        // An empty piece means the end of the data or a read error; finish() below turns either
        // into a truncation problem if bytes are still due.
        if (piece.isEmpty())
            break;
        if (!block.feed({reinterpret_cast<const std::uint8_t*>(piece.constData()), std::size_t(piece.size())})) {
            qWarning("PDT10: %s", block.message().c_str());
            return false;
        }
    }
    // Releases the last piece before the image is allocated.
    piece.clear();
    block.finish();
    if (block.problem() != pdt10desktop::Problem::None) {
        qWarning("PDT10: %s", block.message().c_str());
        return false;
    }
    const bool alpha = block.hasMask();
    // ARGB32 holds alpha that is not premultiplied, so mask values go in unchanged beside the
    // colours.
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QSize size(block.width(), block.height());
    QImage out;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Honours the reader's allocation limit.
    if (!QImageIOHandler::allocateImage(size, format, &out))
        return false;
#else
    out = QImage(size, format);
    if (out.isNull())
        return false;
#endif
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // QImage's 32-bit pixels are host-order words, 0xAARRGGBB, so blue comes first in memory on a
    // little-endian machine and alpha first on a big-endian one.
    const auto layout = alpha ? pdt10desktop::Layout::Bgra : pdt10desktop::Layout::Bgrx;
#else
    const auto layout = alpha ? pdt10desktop::Layout::Argb : pdt10desktop::Layout::Xrgb;
#endif
    std::string message;
    if (!pdt10desktop::decodePixels(block.block(), layout, out.bits(), std::size_t(out.bytesPerLine()), message)) {
        qWarning("PDT10: %s", message.c_str());
        return false;
    }
    *image = out;
    // The caller's image is assigned only after a full decode; every failure above leaves it as it
    // was.
    return true;
}

bool Pdt10Handler::supportsOption(ImageOption option) const {
    return option == Size;
}

QVariant Pdt10Handler::option(ImageOption option) const {
    if (option != Size || !device())
        return {};
    const QByteArray head = device()->peek(qint64(pdt10::kHeaderSize));
    const auto header =
        pdt10::readPdtHeader({reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())});
    // A peek shorter than the header gives no header, and a header that read would refuse gives no
    // size.
    if (!header || !pdt10desktop::headerProblem(*header).empty())
        return {};
    return QSize(header->width, header->height);
}

QImageIOPlugin::Capabilities Pdt10Plugin::capabilities(QIODevice* device, const QByteArray& format) const {
    // A known name is answered without looking at the device. Another name, such as "png", gets
    // nothing, and only an empty name leads to a look at the content.
    if (format == "pdt10" || format == "pdt")
        return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen())
        return {};
    return (device->isReadable() && Pdt10Handler::canRead(device)) ? Capabilities(CanRead) : Capabilities();
}

// The caller owns the returned handler; the handler does not own the device.
QImageIOHandler* Pdt10Plugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new Pdt10Handler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("pdt10") : format);
    return handler;
}
