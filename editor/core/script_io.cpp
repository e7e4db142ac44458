// Open and Save on top of the platform's file steps and the script file rules (see script_io.h).
#include "core/script_io.h"

#include "core/cp932.h"
#include "core/platform/file_platform.h"
#include "core/script_file.h"

#include <algorithm>
#include <new>

namespace quillet {

namespace {

// The file's pieces converted as they are read (see ScriptTextReader).
class TextFromPieces final : public platform::PieceReader {
public:
    void start(std::uintmax_t sizeHint) override { m_reader.start(static_cast<std::size_t>(sizeHint)); }
    void take(std::string_view piece) override { m_reader.take(piece); }
    ScriptDecode finish() { return m_reader.finish(); }

private:
    ScriptTextReader m_reader;
};

} // namespace

LoadResult loadScript(const std::filesystem::path& path) {
    LoadResult result;
    try {
        platform::ReadFailure failure{};
        auto cannot = [&] {
            result.error = failure.error;
            result.status = failure.step == platform::ReadStep::Open       ? LoadResult::Status::CannotOpen
                            : failure.step == platform::ReadStep::TooLarge ? LoadResult::Status::TooLarge
                                                                           : LoadResult::Status::CannotRead;
            return result;
        };
        ScriptDecode decoded;
        if (cp932::decodesByTable()) {
            // Read and converted a piece at a time: the bytes are never held whole.
            TextFromPieces text;
            if (!platform::readFileInPieces(path, kMaxScriptBytes, text, failure))
                return cannot();
            decoded = text.finish();
        } else {
            std::string bytes;
            if (!platform::readWholeFile(path, kMaxScriptBytes, bytes, failure))
                return cannot();
            decoded = scriptTextTakingBytes(std::move(bytes));
        }
        switch (decoded.status) {
        case ScriptDecode::Status::Ok:
            result.status = LoadResult::Status::Ok;
            result.text = std::move(decoded.text);
            result.lineStarts = std::move(decoded.lineStarts);
            break;
        case ScriptDecode::Status::Empty:
            result.status = LoadResult::Status::Empty;
            break;
        case ScriptDecode::Status::Invalid:
            result.status = LoadResult::Status::Invalid;
            result.invalidOffset = decoded.invalidOffset;
            break;
        }
    } catch (const std::bad_alloc&) {
        result = LoadResult{};
        result.status = LoadResult::Status::CannotRead;
        result.error = std::make_error_code(std::errc::not_enough_memory);
    }
    return result;
}

namespace {

// Save converts and writes this many UTF-16 units at a time (a few hundred kilobytes of bytes).
constexpr std::size_t kSavePiece = std::size_t(1) << 18;

// Encodes the whole text in one go, which lets the reported line and column count from the start
// of the document. With `bytes` null the encoded text is dropped and only the verdict remains.
SaveResult encodeForSave(std::u16string_view text, std::string* bytes) {
    SaveResult result;
    ScriptEncode encoded = scriptBytesFromText(text);
    if (!encoded.ok) {
        result.status = SaveResult::Status::Unencodable;
        result.badCharacter = encoded.badCharacter;
        result.badLine = encoded.badLine;
        result.badColumn = encoded.badColumn;
        return result;
    }
    if (bytes)
        *bytes = std::move(encoded.bytes);
    result.status = SaveResult::Status::Ok;
    return result;
}

} // namespace

// Costs a full encoding of the text, whose bytes are then thrown away.
SaveResult checkScriptText(std::u16string_view text) {
    try {
        return encodeForSave(text, nullptr);
    } catch (const std::bad_alloc&) {
        SaveResult result;
        result.status = SaveResult::Status::CannotWrite;
        result.error = std::make_error_code(std::errc::not_enough_memory);
        return result;
    }
}

SaveResult saveScript(const std::filesystem::path& path, std::u16string_view text) {
    SaveResult result;
    try {
        platform::ReplaceFailure failure{};
        // Lives until the function returns, so each return before a successful commit, and an
        // exception too, removes the new file through its destructor.
        std::optional<platform::ReplacementFile> file = platform::ReplacementFile::create(path, failure);
        // Reads `failure` by reference at the time of the call, so the same lambda serves create,
        // write and commit.
        auto failed = [&] {
            result.error = failure.error;
            switch (failure.step) {
            case platform::ReplaceStep::ReadOnly:
                result.status = SaveResult::Status::ReadOnly;
                break;
            case platform::ReplaceStep::Create:
                result.status = SaveResult::Status::CannotCreate;
                break;
            case platform::ReplaceStep::Write:
                result.status = SaveResult::Status::CannotWrite;
                break;
            case platform::ReplaceStep::Replace:
                result.status = SaveResult::Status::CannotReplace;
                break;
            }
            return result;
        };
        if (!file)
            return failed();
        // Converted and written a piece at a time, so that the disk takes one piece while the
        // next is converted. A character code page 932 lacks drops the new file unwritten.
        std::string bytes;
        // An empty text skips the loop, and the file then holds just the final CR LF.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = std::min(text.size(), start + kSavePiece);
            // If unit 262143 is a high surrogate and more text follows, the first piece ends at
            // 262143 instead of 262144 and the pair opens the next piece. A piece still holds at
            // least one unit, so the loop advances.
            if (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
                --end; // never between the halves of a surrogate pair
            // Uses the plain encoder, not scriptBytesFromText, which would add a CR LF after every
            // piece.
            cp932::Encoded piece = cp932::encode(text.substr(start, end - start));
            // Positions within a piece would be wrong for the document, so the full text is
            // encoded again to find them. Earlier pieces may already be in the new file, but the
            // target is untouched.
            if (!piece.ok())
                return encodeForSave(text, nullptr); // names the character, its line and column
            if (!file->write(piece.bytes, failure))
                return failed();
            start = end;
        }
        // The commit is attempted only if the last write succeeded, since a failed write has
        // already discarded the file.
        if (!file->write("\r\n", failure) || !file->commit(failure))
            return failed();
        result.status = SaveResult::Status::Ok;
        return result;
    } catch (const std::bad_alloc&) {
        result = SaveResult{};
        result.status = SaveResult::Status::CannotWrite;
        result.error = std::make_error_code(std::errc::not_enough_memory);
        return result;
    }
}

} // namespace quillet
