// The Qt image-format plug-in of PDT10 pictures (format "pdt10"): Qt viewers read .pdt files
// through QImageReader with it. A picture with a mask gives an ARGB32 image with the mask as
// alpha, one without an RGB32 image. Built once for Qt 6 and once for Qt 5 from this source.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

class Pdt10Handler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    // True when the device's next bytes are the PDT10 signature (nothing is consumed).
    static bool canRead(QIODevice* device);
};

class Pdt10Plugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pdt10.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
