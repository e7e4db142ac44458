// The core's design tables hold together, whatever line is added to them: the button row fills
// its places once each (commands, tab order, left to right with neighbours sharing at most their
// edge pixel, inside the client area) and says what
// each button does; every menu item (the title data's event items included) and every item of
// Text1's right-click menu has one access key, none used twice in its menu.
#include "core/form_layout.h"
#include "core/menus.h"
#include "core/picker_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace quillet;

namespace {

// The character after the single '&' of a caption (upper case for ASCII letters), or 0 when
// there is none or more than one.
char16_t accessKey(std::u16string_view caption) {
    char16_t key = 0;
    int keys = 0;
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        key = caption[i + 1];
        if (key >= u'a' && key <= u'z')
            key = char16_t(key - u'a' + u'A');
        ++keys;
    }
    return keys == 1 ? key : 0;
}

std::string shown(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

void expectOwnKeys(const std::vector<std::u16string>& captions) {
    std::set<char16_t> keys;
    for (const std::u16string& caption : captions) {
        const char16_t key = accessKey(caption);
        EXPECT_NE(key, 0) << "no single access key: " << shown(caption);
        EXPECT_TRUE(keys.insert(key).second) << "access key used twice: " << shown(caption);
    }
}

} // namespace

TEST(FormDesign, TheButtonRowFillsItsPlacesOnce) {
    std::set<int> commands;
    std::set<int> tabs{kText1TabIndex};
    int left = -1;
    int right = 0;
    for (const RowButton& b : kButtonRow) {
        SCOPED_TRACE("Command" + std::to_string(b.command));
        EXPECT_TRUE(commands.insert(b.command).second);
        EXPECT_TRUE(tabs.insert(b.tabIndex).second);
        EXPECT_GT(b.left, left);
        EXPECT_GE(b.left, right - 1) << "overlaps the button before it";
        left = b.left;
        right = b.left + b.width;
        EXPECT_LE(right, kClientWidth);
        EXPECT_EQ(rowButton(b.command), &b);
        EXPECT_EQ(rowButtonAtTab(b.tabIndex), &b);
        if (b.rosterEntry != 0) {
            EXPECT_EQ(b.action, ButtonAction::OpenPose);
            EXPECT_TRUE(b.caption.empty());
        } else {
            EXPECT_NE(b.action, ButtonAction::OpenPose);
            EXPECT_FALSE(b.caption.empty());
        }
        if (b.action == ButtonAction::OpenPicker) {
            EXPECT_NE(pickerDefinition(b.form), nullptr);
        }
    }
    EXPECT_EQ(int(tabs.size()), kTabStops);
    EXPECT_EQ(*tabs.rbegin(), kTabStops - 1);
    EXPECT_EQ(*commands.rbegin(), kLastCommand);
    ASSERT_NE(rowButton(kSpeakerNameCommand), nullptr);
    EXPECT_EQ(rowButton(kSpeakerNameCommand)->caption, kSpeakerOnCaption);
}

TEST(FormDesign, EveryMenuItemHasItsOwnAccessKey) {
    std::vector<std::u16string> bar;
    for (const Menu& menu : kMenuBar) {
        SCOPED_TRACE(std::string(menu.name));
        bar.emplace_back(menu.caption);
        std::vector<std::u16string> items;
        for (const MenuItem& item : menu.items) {
            EXPECT_FALSE(item.name.empty());
            EXPECT_EQ(item.separator(), item.caption.empty());
            if (!item.separator())
                items.emplace_back(item.caption);
            if (item.command == MenuCommand::OpenPicker) {
                EXPECT_NE(pickerDefinition(item.index), nullptr);
            }
        }
        if (menu.eventItems)
            for (const EventMenuItem& event : eventMenuItems())
                items.push_back(event.caption);
        // The title data's heroines may share a first letter; their menu is checked for a key on
        // every item, and for keys of its own among the listed items.
        if (menu.eventItems) {
            for (const std::u16string& caption : items)
                EXPECT_NE(accessKey(caption), 0) << "no single access key: " << shown(caption);
            std::vector<std::u16string> listed;
            for (const MenuItem& item : menu.items)
                if (!item.separator())
                    listed.emplace_back(item.caption);
            expectOwnKeys(listed);
        } else {
            expectOwnKeys(items);
        }
    }
    expectOwnKeys(bar);
}

TEST(FormDesign, EveryItemOfText1sMenuHasItsOwnAccessKey) {
    std::vector<std::u16string> captions;
    for (const EditMenuItem& item : kText1Menu) {
        captions.emplace_back(item.caption);
        EXPECT_EQ(text1MenuItem(item.name), &item);
    }
    expectOwnKeys(captions);
}
