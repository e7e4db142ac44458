// Markup fragments the editor writes into the document, built from literal pieces.
//
// Every fragment is a plain string: attribute values are wrapped in double quotes and chosen
// values are copied verbatim (no escaping of quotes, angle brackets or comment markers); a line
// ends with CR LF. Nothing here looks at a window: the caller passes in the edition, the
// speaker-name switch and what a picker's field shows, and writes the result through its one
// write path. Text is UTF-16, the text box's own unit on every front end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

inline constexpr std::u16string_view kCrLf = u"\r\n";

// The two editions of the title; the asset files of each live in their own folder.
enum class Edition { Adult, AllAges };
std::u16string editionValue(Edition edition);

// Captions of the speaker-name switch; its state is its caption.
inline constexpr std::u16string_view kSpeakerOnCaption = u"人物名表示";
inline constexpr std::u16string_view kSpeakerOffCaption = u"人物名非表示";

// The document's content at start-up: 16 lines, each ending with CR LF.
std::u16string openingBlock();

// A fragment that leaves the caret inside itself: `caret` is the index into `text` where the
// caret stands after the insertion (CR LF counted as two characters).
struct CaretFragment {
    std::u16string text;
    std::size_t caret = 0;
};
CaretFragment indentedSpeakerLine(); // 「<INDENT>|」</INDENT><P> CR LF
CaretFragment plainSpeakerLine();    // 「|」<P>

enum class Section { Foreword, MainStory, Afterword };
std::u16string sectionTemplate(Section section);
// The title-call block; `musicLabel` is the title call's music as the music picker names it.
std::u16string titleCallTemplate(std::u16string_view musicLabel);

// Label-valued pickers: the field's text is the value.
std::u16string bgmTag(std::u16string_view fieldText);
std::u16string soundTag(std::u16string_view fieldText);
// The place picker's black entry is recognised by its index alone.
inline constexpr int kBlackPlaceIndex = 96;
std::u16string placeFragment(int selectedIndex, std::u16string_view fieldText, Edition edition);

// File-table pickers. The label comment repeats what the field shows; the file is chosen by the
// selected index alone, and an index outside the table (-1 after typing) falls back to slot 0,
// so the tag always names an entry of the catalogue. An empty table gives an empty file name.
std::u16string labelComment(std::u16string_view shownText);
std::u16string fileTableSlot(const std::vector<std::u16string>& fileTable, int selectedIndex);
// `speakerName` is written with one trailing space only when the switch is on.
std::u16string poseFragment(std::u16string_view shownText, std::u16string_view file, Edition edition,
                            bool speakerNameOn, std::u16string_view speakerName);
std::u16string eventPictureFragment(std::u16string_view shownText, std::u16string_view file, Edition edition);

} // namespace quillet
