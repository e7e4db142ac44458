// Markup fragments the editor writes into the document, built from literal pieces.
//
// Every fragment is a plain string: attribute values are wrapped in double quotes and chosen
// values are copied verbatim (no escaping of quotes, angle brackets or comment markers); a line
// ends with CR LF. Nothing here looks at a window: the caller passes in the edition, the
// speaker-name switch and what a picker's field shows, and writes the result through its one
// write path.
#pragma once

#include <QString>
#include <QStringList>

namespace quillet {

inline constexpr QLatin1String kCrLf("\r\n");

// The two editions of the title; the asset files of each live in their own folder.
enum class Edition { Adult, AllAges };
QString editionValue(Edition edition);

// Captions of the speaker-name switch; its state is its caption.
inline constexpr QStringView kSpeakerOnCaption = u"人物名表示";
inline constexpr QStringView kSpeakerOffCaption = u"人物名非表示";

// The document's content at start-up: 16 lines, each ending with CR LF.
QString openingBlock();

// A fragment that leaves the caret inside itself: `caret` is the index into `text` where the
// caret stands after the insertion (CR LF counted as two characters).
struct CaretFragment {
    QString text;
    qsizetype caret = 0;
};
CaretFragment indentedSpeakerLine(); // 「<INDENT>|」</INDENT><P> CR LF
CaretFragment plainSpeakerLine();    // 「|」<P>

enum class Section { Foreword, MainStory, Afterword };
QString sectionTemplate(Section section);
// The title-call block; `musicLabel` is the title call's music as the music picker names it.
QString titleCallTemplate(const QString& musicLabel);

// Label-valued pickers: the field's text is the value.
QString bgmTag(const QString& fieldText);
QString soundTag(const QString& fieldText);
// The place picker's black entry is recognised by its index alone.
inline constexpr int kBlackPlaceIndex = 96;
QString placeFragment(int selectedIndex, const QString& fieldText, Edition edition);

// File-table pickers. The label comment repeats what the field shows; the file is chosen by the
// selected index alone, and an index outside the table (-1 after typing) falls back to slot 0,
// so the tag always names an entry of the catalogue. An empty table gives an empty file name.
QString labelComment(const QString& shownText);
QString fileTableSlot(const QStringList& fileTable, int selectedIndex);
// `speakerName` is written with one trailing space only when the switch is on.
QString poseFragment(const QString& shownText, const QString& file, Edition edition, bool speakerNameOn,
                     const QString& speakerName);
QString eventPictureFragment(const QString& shownText, const QString& file, Edition edition);

} // namespace quillet
