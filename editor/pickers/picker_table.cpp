// The table of the nineteen dialogs, built from the roster.
#include "pickers/picker_table.h"

#include "pickers/catalogue_source.h"

namespace quillet {

namespace {

// Heroines with event pictures: roster entry, dialog and menu access key, in menu order.
struct EventDialog {
    // Matched against RosterEntry::number; it is not an index into the roster list.
    int rosterEntry;
    int form;
    // Becomes the letter after "&" in the menu label.
    char16_t accessKey;
};
// Rows follow the form numbers, not the roster: entry 10 stands before entry 9. Of the forms 15 to
// 20, only 16 has no row here.
constexpr EventDialog kEventDialogs[] = {{1, 15, u'T'}, {4, 17, u'N'}, {8, 18, u'S'}, {10, 19, u'M'}, {9, 20, u'S'}};

QList<PickerSpec> buildTable() {
    const QList<RosterEntry> roster = loadRoster();
    // Returns a copy, and a default-constructed entry when no number matches, so a gap in the
    // roster still yields a row.
    auto rosterEntry = [&](int r) -> RosterEntry {
        for (const RosterEntry& e : roster)
            if (e.number == r)
                return e;
        return RosterEntry{};
    };

    QList<PickerSpec> table;
    // These three belong to no roster entry, hence the empty speaker name and the 0 at the end.
    table.append({2, PickerFamily::Music, QStringLiteral("音楽選択"), QStringLiteral("music"), {}, {}, 0});
    table.append({3, PickerFamily::Place, QStringLiteral("場所選択"), QStringLiteral("place"), {}, {}, 0});
    table.append({4, PickerFamily::Sound, QStringLiteral("効果音選択"), QStringLiteral("sound"), {}, {}, 0});
    for (int r = 1; r <= 10; ++r) {
        const RosterEntry e = rosterEntry(r);
        table.append({poseForm(r),
                      PickerFamily::Pose,
                      e.fullName + QStringLiteral("選択"),
                      poseCatalogueName(e),
                      {},
                      e.speakerName,
                      r});
    }
    // Walks the form numbers so that the demo dialog falls into its place among the event dialogs.
    // A form without a row in kEventDialogs that isn't kDemoForm would add nothing.
    for (int form = 15; form <= 20; ++form) {
        if (form == kDemoForm) {
            table.append({form,
                          PickerFamily::EventPicture,
                          QStringLiteral("デモCG他選択"),
                          demoCatalogueName(Edition::Adult),
                          demoCatalogueName(Edition::AllAges),
                          {},
                          0});
            continue;
        }
        for (const EventDialog& d : kEventDialogs) {
            if (d.form != form)
                continue;
            const RosterEntry e = rosterEntry(d.rosterEntry);
            table.append({form,
                          PickerFamily::EventPicture,
                          e.fullName + QStringLiteral("(イベントCG)選択"),
                          eventCatalogueName(e, Edition::Adult),
                          eventCatalogueName(e, Edition::AllAges),
                          {},
                          d.rosterEntry});
        }
    }
    return table;
}

const QList<PickerSpec>& table() {
    // Built on the first call and kept for the rest of the program, so later calls don't load the
    // roster again.
    static const QList<PickerSpec> kTable = buildTable();
    return kTable;
}

} // namespace

QList<PickerSpec> pickerTable() {
    return table();
}

// The pointer refers into the static table, which never changes once built, so it stays valid and
// the caller must not delete it. An unknown form gives nullptr.
const PickerSpec* pickerSpec(int form) {
    for (const PickerSpec& spec : table())
        if (spec.form == form)
            return &spec;
    return nullptr;
}

// Loads the roster anew on each call, unlike the table.
QList<EventMenuItem> eventMenuItems() {
    const QList<RosterEntry> roster = loadRoster();
    QList<EventMenuItem> items;
    for (const EventDialog& d : kEventDialogs) {
        QString name;
        for (const RosterEntry& e : roster)
            if (e.number == d.rosterEntry)
                name = e.fullName;
        // For the first row this gives the full name followed by "(&T)"; Qt shows the letter after
        // "&" as the access key. Without a matching roster entry the name part is empty.
        items.append({d.form, name + QStringLiteral("(&") + QChar(d.accessKey) + u')'});
    }
    return items;
}

QString titleCallMusicLabel() {
    const Catalogue music = loadCatalogue(QStringLiteral("music"));
    // A catalogue too short to hold the index, including an empty one, gives an empty label
    // instead of an out-of-range access.
    return kTitleCallMusicIndex < music.size() ? music.at(kTitleCallMusicIndex).label : QString();
}

} // namespace quillet
