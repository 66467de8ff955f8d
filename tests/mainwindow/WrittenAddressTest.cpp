// The address a page writes into the box while the box has the keyboard:
// it comes selected whole, ready to be typed over, when the box held nothing
// the user had begun on.
#include "mainwindow/mAddressBox.h"

#include <gtest/gtest.h>

TEST(AddressBox, SelectsWrittenAddress)
{
    const QString shown = QStringLiteral("http://a.test/");
    const int whole = int(shown.size());
    const struct {
        const char* name;
        bool hasKeyboard;
        QString shown;
        int selectionStart;
        int selectionLength;
        bool selects;
    } cases[] = {
        {"empty box with the keyboard (a new page's box after Alt+D)", true, QString(), -1, 0, true},
        {"whole text selected (Alt+D)", true, shown, 0, whole, true},
        {"part of the text selected", true, shown, 0, whole - 1, false},
        {"the end of the text selected", true, shown, 1, whole - 1, false},
        {"caret in the text, nothing selected", true, shown, -1, 0, false},
        {"box without the keyboard, empty", false, QString(), -1, 0, false},
        {"box without the keyboard, whole text selected", false, shown, 0, whole, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectsWrittenAddress(c.hasKeyboard, c.shown, c.selectionStart, c.selectionLength), c.selects);
    }
}
