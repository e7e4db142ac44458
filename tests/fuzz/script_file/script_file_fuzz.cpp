// The script file reader and writer's fuzz target. Any bytes are read as a script: either they
// are refused with the offset of a byte inside them (and everything before that byte reads), or
// they read to a text that writes back to bytes that read to the same text. The same bytes are
// also taken as UTF-16 text and written: refused with a line and column inside the text, or
// written to bytes that read, and write back, unchanged. The converter run by run reads and
// writes the same as the tables, or refuses the same byte or character. Bytes handed over a piece
// at a time, as Open reads them, read the same as all at once, wherever they are cut.
#include "core/cp932.h"
#include "core/script_file.h"

#include "fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quillet::ScriptDecode;

void readThenWrite(std::string_view bytes) {
    const quillet::cp932::Decoded byTable = quillet::cp932::decode(bytes);
    const quillet::cp932::Decoded byConverter = quillet::cp932::decodeByConverter(bytes);
    FUZZ_REQUIRE(byTable.invalidOffset == byConverter.invalidOffset && byTable.text == byConverter.text);
    const ScriptDecode read = quillet::scriptTextFromBytes(bytes);
    // Open's way, in the bytes' own buffer, gives the same.
    const ScriptDecode taken = quillet::scriptTextTakingBytes(std::string(bytes));
    FUZZ_REQUIRE(taken.status == read.status && taken.text == read.text && taken.invalidOffset == read.invalidOffset);
    // Open's way by the table, a piece at a time, cut wherever: the same again.
    if (quillet::cp932::decodesByTable()) {
        for (std::size_t size :
             {std::size_t(1), std::size_t(2), std::size_t(3) + bytes.size() % 13, bytes.size() + 1}) {
            quillet::ScriptTextReader reader;
            reader.start(bytes.size() / 2);
            for (std::size_t at = 0; at < bytes.size(); at += size)
                reader.take(bytes.substr(at, size));
            const ScriptDecode pieces = reader.finish();
            FUZZ_REQUIRE(pieces.status == read.status && pieces.text == read.text &&
                         pieces.invalidOffset == read.invalidOffset);
        }
    }
    switch (read.status) {
    case ScriptDecode::Status::Empty:
        FUZZ_REQUIRE(bytes.empty());
        return;
    case ScriptDecode::Status::Invalid: {
        FUZZ_REQUIRE(read.text.empty());
        FUZZ_REQUIRE(read.invalidOffset >= 0 && std::size_t(read.invalidOffset) < bytes.size());
        const ScriptDecode before = quillet::scriptTextFromBytes(bytes.substr(0, std::size_t(read.invalidOffset)));
        FUZZ_REQUIRE(before.status != ScriptDecode::Status::Invalid);
        return;
    }
    case ScriptDecode::Status::Ok:
        break;
    }
    FUZZ_REQUIRE(!bytes.empty());
    const quillet::ScriptEncode written = quillet::scriptBytesFromText(read.text);
    FUZZ_REQUIRE(written.ok); // whatever reads can be written
    FUZZ_REQUIRE(written.bytes.size() >= 2 && written.bytes.substr(written.bytes.size() - 2) == "\r\n");
    const ScriptDecode again = quillet::scriptTextFromBytes(written.bytes);
    FUZZ_REQUIRE(again.status == ScriptDecode::Status::Ok);
    FUZZ_REQUIRE(again.text == read.text);
}

void writeThenRead(std::u16string_view text) {
    const quillet::cp932::Encoded byTable = quillet::cp932::encode(text);
    const quillet::cp932::Encoded byConverter = quillet::cp932::encodeByConverter(text);
    FUZZ_REQUIRE(byTable.invalidIndex == byConverter.invalidIndex && byTable.bytes == byConverter.bytes);
    const quillet::ScriptEncode written = quillet::scriptBytesFromText(text);
    if (!written.ok) {
        FUZZ_REQUIRE(written.bytes.empty());
        FUZZ_REQUIRE(written.badLine >= 1 && written.badColumn >= 1);
        FUZZ_REQUIRE(std::size_t(written.badLine) <= text.size() + 1 && std::size_t(written.badColumn) <= text.size());
        return;
    }
    const ScriptDecode read = quillet::scriptTextFromBytes(written.bytes);
    FUZZ_REQUIRE(read.status == ScriptDecode::Status::Ok);
    // Line ends may change form (a lone CR reads as CR LF); from then on nothing changes.
    const quillet::ScriptEncode again = quillet::scriptBytesFromText(read.text);
    FUZZ_REQUIRE(again.ok);
    const ScriptDecode reread = quillet::scriptTextFromBytes(again.bytes);
    FUZZ_REQUIRE(reread.status == ScriptDecode::Status::Ok && reread.text == read.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readThenWrite(bytes);
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    writeThenRead(text);
    return 0;
}
