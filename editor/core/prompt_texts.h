// The questions and messages the editor shows, worded once for every front end, and which one
// each outcome of a file command gets. The document commands (document.h) pass in what only a
// front end knows (the file name as the user sees it, the system's reason) and show the result
// through the front end's message box; line breaks are "\n". A new message is a change here
// only: its text and the outcome that shows it.
#pragma once

#include "core/script_io.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The closing question: Yes leaves without saving, No saves first.
inline constexpr std::u16string_view kCloseQuestionTitle = u"終了確認";
inline constexpr std::u16string_view kCloseQuestionText = u"保存していませんが\n終了しても宜しいですか?";

// Open with unsaved changes: Yes discards them.
inline constexpr std::u16string_view kOpenTitle = u"開く";
inline constexpr std::u16string_view kOpenQuestionText = u"保存していない変更があります。\n変更を破棄して開きますか?";

inline constexpr std::u16string_view kSaveTitle = u"保存";
inline constexpr std::u16string_view kReadOnlyReason = u"ファイルは読み取り専用です。";

namespace prompt_detail {
inline std::u16string decimal(std::size_t n) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}
} // namespace prompt_detail

inline std::u16string openFailedText(std::u16string_view shownName, std::u16string_view reason) {
    return std::u16string(u"ファイル「").append(shownName).append(u"」を開けませんでした。\n").append(reason);
}

inline std::u16string readFailedText(std::u16string_view shownName, std::u16string_view reason) {
    return std::u16string(u"ファイル「").append(shownName).append(u"」を読めませんでした。\n").append(reason);
}

// `offset` is 0-based; the message counts bytes from 1.
inline std::u16string notCodePage932Text(std::u16string_view shownName, std::size_t offset) {
    return std::u16string(u"ファイル「")
        .append(shownName)
        .append(u"」はShift-JIS(コードページ932)のテキストではありません。\n")
        .append(prompt_detail::decimal(offset + 1))
        .append(u"バイト目を文字として読めません。");
}

// A character as the messages name it: 「c」(U+XXXX).
inline std::u16string characterName(char32_t c) {
    std::u16string out = u"「";
    if (c >= 0x10000) {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += char16_t(c);
    }
    out += u"」(U+";
    std::u16string hex;
    for (char32_t v = c; v != 0 || hex.size() < 4; v >>= 4)
        hex.insert(hex.begin(), u"0123456789ABCDEF"[v & 0xF]);
    return out.append(hex).append(u")");
}

// `line` and `column` are 1-based.
inline std::u16string unencodableText(std::size_t line, std::size_t column, char32_t c) {
    return prompt_detail::decimal(line)
        .append(u"行目の")
        .append(prompt_detail::decimal(column))
        .append(u"文字目の文字")
        .append(characterName(c))
        .append(u"はShift-JIS(コードページ932)で書けません。\n保存しませんでした。");
}

// The reason given for a file larger than any script (`limit` in bytes).
inline std::u16string tooLargeReason(std::uintmax_t limit) {
    return std::u16string(u"スクリプトとしては大きすぎます(")
        .append(prompt_detail::decimal(std::size_t(limit >> 20)))
        .append(u" MB まで)。");
}

inline std::u16string saveFailedText(std::u16string_view shownName, std::u16string_view reason) {
    return std::u16string(u"ファイル「").append(shownName).append(u"」に保存できませんでした。\n").append(reason);
}

// What Open tells the user about the file it read: nothing when it took the file, and nothing
// for a file without a single line, which leaves the document as it is. `systemReason` is the
// system's wording of `loaded.error`.
inline std::optional<std::u16string> openOutcomeText(const LoadResult& loaded, std::u16string_view shownName,
                                                     std::u16string_view systemReason) {
    switch (loaded.status) {
    case LoadResult::Status::Ok:
    case LoadResult::Status::Empty:
        return std::nullopt;
    case LoadResult::Status::Invalid:
        return notCodePage932Text(shownName, std::size_t(loaded.invalidOffset));
    case LoadResult::Status::CannotOpen:
        return openFailedText(shownName, systemReason);
    case LoadResult::Status::CannotRead:
        return readFailedText(shownName, systemReason);
    case LoadResult::Status::TooLarge:
        return readFailedText(shownName, tooLargeReason(kMaxScriptBytes));
    }
    return openFailedText(shownName, systemReason);
}

// What Save tells the user when the text cannot be written at all (before its dialog), or
// nothing.
inline std::optional<std::u16string> saveCheckText(const SaveResult& check) {
    if (check.status != SaveResult::Status::Unencodable)
        return std::nullopt;
    return unencodableText(std::size_t(check.badLine), std::size_t(check.badColumn), check.badCharacter);
}

// What Save tells the user about the write: nothing when it succeeded.
inline std::optional<std::u16string> saveOutcomeText(const SaveResult& saved, std::u16string_view shownName,
                                                     std::u16string_view systemReason) {
    if (saved.ok())
        return std::nullopt;
    if (saved.status == SaveResult::Status::ReadOnly)
        return saveFailedText(shownName, kReadOnlyReason);
    return saveFailedText(shownName, systemReason);
}

} // namespace quillet
