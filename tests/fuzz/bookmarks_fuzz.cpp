// The bookmark file reader over arbitrary bytes. Contracts: reading never
// fails; a tree read has folders at most 64 deep, links without children,
// titles with collapsed blanks and trimmed addresses; writing that tree and
// reading it back gives the same tree; every title makes a file name that
// stays inside its folder and fits the file system; every address becomes
// one a shortcut file holds, unchanged when it could already.
#include "FuzzSupport.h"
#include "favorites/mBookmarkParse.h"
#include "platform/codepage.h"

#include <QFile>

namespace {

bool holdsLine(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && codepage::fromAnsi(codepage::toAnsi(text)) == text;
}

void checkName(const QString& title)
{
    const QString name = FavoriteFileName(title);
    FUZZ_CHECK(!name.isEmpty(), "an empty file name");
    FUZZ_CHECK(QFile::encodeName(name).size() <= kFavoriteNameBytes, "a file name longer than the limit");
    FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), "a separator in a file name");
    for (const QChar c : name)
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F, "a control character in a file name");
    FUZZ_CHECK(!name.startsWith(QLatin1Char('.')), "a file name that starts with a dot");
    FUZZ_CHECK(!name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' ')), "a file name with a dot or blank at its end");
    FUZZ_CHECK(FavoriteFileName(name) == name, "a file name that is not its own file name");
}

void checkAddress(const QString& url)
{
    const QString stored = ShortcutAddress(url);
    FUZZ_CHECK(holdsLine(stored), "an address a shortcut file cannot hold");
    FUZZ_CHECK(ShortcutAddress(stored) == stored, "an address changed twice");
    if (holdsLine(url))
        FUZZ_CHECK(stored == url, "an address that fitted was changed");
}

void checkNode(const BookmarkNode& node, int depth)
{
    FUZZ_CHECK(depth <= 64, "folders deeper than 64 levels");
    for (const BookmarkNode& c : node.Children) {
        FUZZ_CHECK(c.Title == c.Title.simplified(), "a title whose blanks are not collapsed");
        checkName(c.Title);
        if (c.Folder) {
            FUZZ_CHECK(c.Url.isEmpty(), "a folder with an address");
            checkNode(c, depth + 1);
        } else {
            FUZZ_CHECK(c.Children.isEmpty(), "a link with children");
            FUZZ_CHECK(c.Url == c.Url.trimmed(), "an address with outer blanks");
            checkAddress(c.Url);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<BookmarkNode> tree = ParseBookmarkHtml(bytes);
    if (!tree)
        return 0;
    FUZZ_CHECK(tree->Folder && tree->Title.isEmpty() && tree->Url.isEmpty(), "the root is not a bare folder");
    checkNode(*tree, 0);
    const std::optional<BookmarkNode> again = ParseBookmarkHtml(BookmarkHtml(*tree));
    FUZZ_CHECK(again.has_value(), "a written tree does not read as a bookmark file");
    FUZZ_CHECK(*again == *tree, "a written tree reads back differently");
    return 0;
}
