// Editing of mimeapps.list texts and the Exec line of the desktop entry.
#include "platform/xdgdefault.h"

#include <gtest/gtest.h>

namespace {

// One edit of the text/html default, with the exact file text expected after it. The whole text is
// compared, so a moved line or a lost blank line in another group fails the case too.
struct EntryCase {
    const char* what;
    const char* before;
    const char* value; // null: remove the entry
    const char* after;
};

TEST(XdgDefaultTest, SettingAndRemovingADefaultKeepsTheRestOfTheFile)
{
    // A replacement takes the place of the first line with the key: a.desktop followed by
    // c.desktop becomes one line with b.desktop. Blanks around the equals sign do not hide a key,
    // and a last line without a newline stays without one.
    const EntryCase cases[] = {
        {"empty file", "", "b.desktop", "[Default Applications]\ntext/html=b.desktop\n"},
        {"no such group", "[Added Associations]\ntext/html=a.desktop;\n", "b.desktop",
         "[Added Associations]\ntext/html=a.desktop;\n\n[Default Applications]\ntext/html=b.desktop\n"},
        {"replace in place",
         "[Default Applications]\nimage/png=v.desktop\ntext/html=a.desktop\nx/y=z.desktop\n", "b.desktop",
         "[Default Applications]\nimage/png=v.desktop\ntext/html=b.desktop\nx/y=z.desktop\n"},
        {"add at the end of the group, before the next one",
         "[Default Applications]\nimage/png=v.desktop\n\n[Added Associations]\ntext/html=a.desktop;\n",
         "b.desktop",
         "[Default Applications]\nimage/png=v.desktop\ntext/html=b.desktop\n\n[Added Associations]\n"
         "text/html=a.desktop;\n"},
        {"same key in another group is not touched",
         "[Added Associations]\ntext/html=a.desktop;\n[Default Applications]\ntext/html = a.desktop\n",
         "b.desktop",
         "[Added Associations]\ntext/html=a.desktop;\n[Default Applications]\ntext/html=b.desktop\n"},
        {"duplicates are dropped", "[Default Applications]\ntext/html=a.desktop\ntext/html=c.desktop\n",
         "b.desktop", "[Default Applications]\ntext/html=b.desktop\n"},
        {"remove", "[Default Applications]\ntext/html=a.desktop\nimage/png=v.desktop\n", nullptr,
         "[Default Applications]\nimage/png=v.desktop\n"},
        {"remove what is not there", "[Added Associations]\ntext/html=a.desktop;\n", nullptr,
         "[Added Associations]\ntext/html=a.desktop;\n"},
        {"no newline at the end", "[Default Applications]\ntext/html=a.desktop", "b.desktop",
         "[Default Applications]\ntext/html=b.desktop"},
        {"a longer type that starts alike", "[Default Applications]\ntext/html-x=a.desktop\n", "b.desktop",
         "[Default Applications]\ntext/html-x=a.desktop\ntext/html=b.desktop\n"},
    };
    for (const EntryCase& c : cases) {
        // Removal is asked for with a null QString, which is what a null pointer in the case has
        // to become.
        const QString value = c.value ? QString::fromUtf8(c.value) : QString();
        EXPECT_EQ(xdgdefault::withDefaultEntry(QString::fromUtf8(c.before), QStringLiteral("text/html"), value)
                      .toStdString(),
                  c.after)
            << c.what;
    }
}

TEST(XdgDefaultTest, DefaultEntryReadsOnlyTheDefaultGroup)
{
    const QString text = QStringLiteral("[Added Associations]\ntext/html=a.desktop;\n"
                                        "# text/html=comment.desktop\n"
                                        "[Default Applications]\nimage/png=v.desktop\n");
    // Both text/html lines stand before the default group, one as an association and one commented
    // out, so there is no entry, and that is told by a null string.
    EXPECT_TRUE(xdgdefault::defaultEntry(text, QStringLiteral("text/html")).isNull());
    EXPECT_EQ(xdgdefault::defaultEntry(text, QStringLiteral("image/png")), QStringLiteral("v.desktop"));
}

TEST(XdgDefaultTest, ExecLineQuotesOnlyWhatNeedsIt)
{
    // Inside the quotes two escapings follow each other. Quoting puts a backslash before a dollar
    // sign or a backslash, then the desktop file's string rule doubles each backslash: the dollar
    // sign gets two, and one backslash becomes four. A percent sign is doubled because it would
    // start a field code.
    const struct { const char* path; const char* exec; } cases[] = {
        {"/opt/corvane/CorvaneIE", "/opt/corvane/CorvaneIE %u"},
        {"/home/me/My Apps/CorvaneIE", "\"/home/me/My Apps/CorvaneIE\" %u"},
        {"/x/100%/a$b", "\"/x/100%%/a\\\\$b\" %u"},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\" %u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xdgdefault::execLine(QString::fromUtf8(c.path)).toStdString(), c.exec) << c.path;
}

} // namespace
