// Code page 932 <-> document text, strict in both directions (see script_file.h).
//
// Code page 932 never uses 0x0D or 0x0A as the second byte of a double-byte character, so
// splitting lines after decoding gives the same lines as splitting the bytes.
#include "core/script_file.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace quillet {

namespace {

constexpr const char* kCodePage = "CP932";

// Offset of the first byte the decoder cannot read, found by feeding the bytes one by one.
// Only run once a whole decode has failed.
qsizetype firstInvalidByte(QByteArrayView bytes) {
    QStringDecoder decoder(kCodePage);
    qsizetype pendingStart = 0; // start of the character being assembled
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString out = decoder.decode(bytes.sliced(i, 1));
        if (decoder.hasError())
            return pendingStart;
        if (!out.isEmpty()) {
            pendingStart = i + 1;
        }
    }
    // Nothing failed on the way: the last character is cut short by the end of the file.
    return pendingStart;
}

} // namespace

ScriptDecode scriptTextFromBytes(QByteArrayView bytes) {
    ScriptDecode result;
    // Stateless: a double-byte character cut short by the end of the file counts as an error.
    QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
    const QString all = decoder.decode(bytes);
    if (decoder.hasError()) {
        result.status = ScriptDecode::Status::Invalid;
        result.invalidOffset = firstInvalidByte(bytes);
        return result;
    }

    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (c == u'\r') {
            lines.append(current);
            current.clear();
            if (i + 1 < all.size() && all.at(i + 1) == u'\n')
                ++i;
        } else {
            current.append(c);
        }
    }
    // A line end at the very end of the file gives no further, empty line.
    if (!current.isEmpty())
        lines.append(current);
    if (lines.isEmpty()) {
        result.status = ScriptDecode::Status::Empty;
        return result;
    }
    result.status = ScriptDecode::Status::Ok;
    result.text = lines.join(QStringLiteral("\r\n"));
    return result;
}

ScriptEncode scriptBytesFromText(QStringView text) {
    ScriptEncode result;
    QStringEncoder encoder(kCodePage);
    QByteArray bytes = encoder.encode(text);
    bytes += encoder.encode(u"\r\n");
    if (!encoder.hasError()) {
        result.ok = true;
        result.bytes = bytes;
        return result;
    }

    // Find the culprit character by character; lines end as they will when read back.
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        qsizetype width = 1;
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            width = 2;
            codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
        }
        QStringEncoder single(kCodePage, QStringConverter::Flag::Stateless);
        const QByteArray probe = single.encode(text.sliced(i, width)); // encoding happens on conversion
        if (single.hasError()) {
            result.badCharacter = codePoint;
            result.badLine = line;
            result.badColumn = column;
            return result;
        }
        if (c == u'\r') {
            ++line;
            column = 1;
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            ++column;
        }
        i += width;
    }
    // Not reached for a converter that fails on some character; report the end if it happens.
    result.badLine = line;
    result.badColumn = column;
    return result;
}

} // namespace quillet
