// The clipboard formats read from a drag's data.
#include "platform/dataobject.h"

#include "platform/codepage.h"
#include "support/QStringPrinter.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace dataobject;

TEST(DataObject, HtmlFormatOffsetsPointAtItsParts)
{
    const QString fragment = QStringLiteral("<b>中文 & x</b>");
    const QByteArray text = MakeHtmlFormat(fragment, QStringLiteral("http://h.test/p"));
    // Reads the ten characters after the key's first occurrence as a number. toInt gives 0 when
    // the slice runs into other text, so a number written too short shows up as a wrong offset.
    auto offset = [&](const char* key) {
        const qsizetype at = text.indexOf(key) + qsizetype(strlen(key));
        return text.mid(at, 10).toInt();
    };
    // Offsets count UTF-8 bytes: this fragment has 13 characters but 17 bytes, so offsets counted
    // in characters would cut it short.
    EXPECT_EQ(text.mid(offset("StartFragment:"), offset("EndFragment:") - offset("StartFragment:")), fragment.toUtf8());
    EXPECT_TRUE(text.mid(offset("StartHTML:")).startsWith("<html>"));
    // The end offset lies one past the last byte, so no terminating NUL may follow the text.
    EXPECT_EQ(offset("EndHTML:"), text.size());
    EXPECT_TRUE(text.contains("\r\nSourceURL:http://h.test/p\r\n"));
}

TEST(DataObject, FormatsOfferedByEachKindOfData)
{
    const int url = RegisterClipboardFormat(kUrlFormatName);
    const int html = RegisterClipboardFormat(kHtmlFormatName);
    // The lower-case spelling must get the number already given to kHtmlFormatName.
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("html format")), html);
    EXPECT_NE(url, html);
    EXPECT_GE(url, 0xC000);

    QMimeData link;
    link.setText(QStringLiteral("链接"));
    link.setUrls({QUrl(QStringLiteral("http://h.test/x"))});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl(QStringLiteral("http://h.test/y")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/c"))});
    QMimeData empty;
    const DataObject fromLink(&link), fromFiles(&files), fromNothing(&empty);

    // The terminating NUL is part of the data, and an absent format compares unequal to any bytes.
    EXPECT_EQ(fromLink.GetData(url), QByteArray("http://h.test/x") + '\0');
    EXPECT_EQ(fromLink.GetData(CF_TEXT), codepage::toAnsi(QStringLiteral("链接")) + '\0');
    EXPECT_EQ(ReadAnsiText(*fromLink.GetData(CF_TEXT)), QStringLiteral("链接"));
    // A web address is not a file, so it offers no file list.
    EXPECT_FALSE(fromLink.QueryGetData(CF_HDROP));
    EXPECT_FALSE(fromLink.GetData(html).has_value());

    // Local files keep their order and the web address between them is skipped; the URL format
    // below picks that address although it stands second.
    EXPECT_EQ(fromFiles.DropFiles(), (QStringList{QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}));
    EXPECT_EQ(fromFiles.GetData(url), QByteArray("http://h.test/y") + '\0');
    EXPECT_FALSE(fromFiles.QueryGetData(CF_DIB));

    for (int format : {CF_TEXT, CF_HDROP, CF_DIB, url, html, 0})
        EXPECT_FALSE(fromNothing.QueryGetData(format)) << format;
    EXPECT_TRUE(fromNothing.isEmpty());
}

// The link effect needs the link action in every case. A drag from this program must also carry an
// address: with all three actions, plain text gets copy and move only, while the same text from
// elsewhere keeps link. An address adds nothing by itself, so copy alone stays copy.
TEST(DataObject, LinkEffectOfDragsFromThisProgramOnlyWithAnAddress)
{
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("http://h.test/x"))});
    const int all = int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    struct Case {
        const QMimeData* data;
        bool fromProgram;
        int actions;
        int effects;
    } cases[] = {
        {&text, true, all, DROPEFFECT_COPY | DROPEFFECT_MOVE},
        {&text, false, all, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK},
        {&link, true, all, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK},
        {&link, true, int(Qt::CopyAction), DROPEFFECT_COPY},
        {&text, false, 0, DROPEFFECT_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectsFromActions(c.actions, DataObject(c.data, QString(), c.fromProgram)), c.effects);
}
