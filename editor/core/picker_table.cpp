// The table of the nineteen dialogs, built from the roster, and the dialogs' load and OK.
#include "core/picker_table.h"

#include "core/catalogue_source.h"

#include <algorithm>

namespace quillet {

namespace {

// Heroines with event pictures: roster entry, dialog and menu access key, in menu order.
struct EventDialog {
    int rosterEntry;
    int form;
    char16_t accessKey;
};
// The rows stand in menu order, which is not form order throughout: roster entry 10 (form 19)
// comes before entry 9 (form 20). Reordering them changes the menu from eventMenuItems but not the
// table, since buildTable looks rows up by form.
constexpr EventDialog kEventDialogs[] = {{1, 15, u'T'}, {4, 17, u'N'}, {8, 18, u'S'}, {10, 19, u'M'}, {9, 20, u'S'}};

// Matches on the entry's number, not its position, so the roster may come in any order; the first
// match wins.
RosterEntry rosterEntry(const std::vector<RosterEntry>& roster, int r) {
    for (const RosterEntry& e : roster)
        if (e.number == r)
            return e;
    // An unknown number gives a default entry instead of an error, so the caller still produces
    // its dialog or menu item.
    return RosterEntry{};
}

std::vector<PickerDefinition> buildTable() {
    const std::vector<RosterEntry> roster = loadRoster();

    std::vector<PickerDefinition> table;
    table.push_back({2, PickerFamily::Music, u"音楽選択", "music", {}, {}, 0});
    table.push_back({3, PickerFamily::Place, u"場所選択", "place", {}, {}, 0});
    table.push_back({4, PickerFamily::Sound, u"効果音選択", "sound", {}, {}, 0});
    // Roster entries 1 to 10 become forms 5 to 14, which keeps the table in form order between the
    // three fixed dialogs and the event pictures.
    for (int r = 1; r <= 10; ++r) {
        const RosterEntry e = rosterEntry(roster, r);
        table.push_back(
            {poseForm(r), PickerFamily::Pose, e.fullName + u"選択", poseCatalogueName(e), {}, e.speakerName, r});
    }
    // Walking the forms rather than kEventDialogs yields form order: 15 takes roster entry 1, 16
    // the demo, 17 entry 4, 18 entry 8, 19 entry 10 and 20 entry 9.
    for (int form = 15; form <= 20; ++form) {
        if (form == kDemoForm) {
            table.push_back({form,
                             PickerFamily::EventPicture,
                             u"デモCG他選択",
                             demoCatalogueName(Edition::Adult),
                             demoCatalogueName(Edition::AllAges),
                             {},
                             0});
            continue;
        }
        for (const EventDialog& d : kEventDialogs) {
            if (d.form != form)
                continue;
            const RosterEntry e = rosterEntry(roster, d.rosterEntry);
            table.push_back({form,
                             PickerFamily::EventPicture,
                             e.fullName + u"(イベントCG)選択",
                             eventCatalogueName(e, Edition::Adult),
                             eventCatalogueName(e, Edition::AllAges),
                             {},
                             d.rosterEntry});
        }
    }
    return table;
}

const std::vector<PickerDefinition>& table() {
    // Built on the first call and kept until the program ends, so a roster that changes later does
    // not alter these definitions.
    static const std::vector<PickerDefinition> kTable = buildTable();
    return kTable;
}

} // namespace

std::vector<PickerDefinition> pickerTable() {
    return table();
}

// The pointer leads into the static table: it stays valid for the rest of the run and the caller
// must not free it.
const PickerDefinition* pickerDefinition(int form) {
    for (const PickerDefinition& definition : table())
        if (definition.form == form)
            return &definition;
    return nullptr;
}

std::vector<EventMenuItem> eventMenuItems() {
    const std::vector<RosterEntry> roster = loadRoster();
    std::vector<EventMenuItem> items;
    for (const EventDialog& d : kEventDialogs) {
        std::u16string caption = rosterEntry(roster, d.rosterEntry).fullName;
        // The ampersand marks the access key, so the first item reads as the full name followed by
        // "(&T)".
        caption += u"(&";
        caption += d.accessKey;
        caption += u')';
        items.push_back({d.form, std::move(caption)});
    }
    return items;
}

std::u16string titleCallMusicLabel() {
    const Catalogue music = loadCatalogue("music");
    // Index 11 needs a catalogue of at least 12 entries; a shorter one gives an empty label.
    return kTitleCallMusicIndex < static_cast<int>(music.size()) ? music[kTitleCallMusicIndex].label : std::u16string();
}

PickerContent loadPicker(const PickerDefinition& definition, Edition editionAtLoad) {
    PickerContent content;
    const bool eventPictures = definition.family == PickerFamily::EventPicture;
    // The edition matters for event pictures alone; the other families fill in only `catalogue`
    // and load it in either edition.
    const Catalogue catalogue = loadCatalogue(
        eventPictures && editionAtLoad == Edition::AllAges ? definition.catalogueAllAges : definition.catalogue);
    for (const CatalogueEntry& entry : catalogue)
        content.labels.push_back(entry.label);
    if (definition.family == PickerFamily::Pose || eventPictures) {
        for (const CatalogueEntry& entry : catalogue)
            content.fileTable.push_back(entry.file);
        if (eventPictures) {
            // Both catalogues are measured whichever was loaded: with 40 entries loaded and 50 in
            // the other, the table gets 50 slots, while `labels` stays at 40.
            const std::size_t slotCount =
                std::max(loadCatalogue(definition.catalogue).size(), loadCatalogue(definition.catalogueAllAges).size());
            if (content.fileTable.size() < slotCount)
                content.fileTable.resize(slotCount);
        }
    }
    return content;
}

// `edition` may differ from the one given to loadPicker; the file still comes from the table
// filled at load.
std::u16string pickerFragment(const PickerDefinition& definition, const PickerContent& content,
                              std::u16string_view shownText, int selectedIndex, Edition edition, bool speakerNameOn) {
    switch (definition.family) {
    case PickerFamily::Music:
        return bgmTag(shownText);
    case PickerFamily::Sound:
        return soundTag(shownText);
    case PickerFamily::Place:
        return placeFragment(selectedIndex, shownText, edition);
    case PickerFamily::Pose:
        // The index is passed on unchecked, -1 included; fileTableSlot turns it into the file.
        return poseFragment(shownText, fileTableSlot(content.fileTable, selectedIndex), edition, speakerNameOn,
                            definition.speakerName);
    case PickerFamily::EventPicture:
        return eventPictureFragment(shownText, fileTableSlot(content.fileTable, selectedIndex), edition);
    }
    return {};
}

} // namespace quillet
