// The search engines (search/searchs.ini) and the multi-search groups
// (search/mul.ini) over arbitrary file bytes, then one value written into an
// existing or a new section. Contracts: one entry per section; a group's
// searcher count matches its searchers; the value written reads back in its
// entry, and every other entry and value reads as before.
#include "FuzzSupport.h"
#include "app/cINIFile.h"
#include "app/mSearchLists.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"

namespace {

template <class Entry>
QList<Entry> ReadOrEmpty(QList<Entry> (*read)(const QString&), const QString& path)
{
    try {
        return read(path);
    } catch (const AppError&) {
        return {Entry{}};
    }
}

QStringList Sections(const QString& path)
{
    cINIFile ini;
    ini.IniFile = path;
    QStringList names;
    ini.GetSectionNames(names);
    return names;
}

// The 1-based entry of the section `name` names, 0 for none.
qsizetype EntryOf(const QStringList& sections, const QString& name)
{
    for (qsizetype i = 0; i < sections.size(); ++i)
        if (sections[i].compare(name, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// Writes one value into a section the input picks (an existing one or a new
// one) and compares the list read after with the list before, in which
// `change` has put the value into the entry.
// The section a value goes to: an existing one (by its place) or a new one.
struct Target {
    bool existing = false;
    uint8_t place = 0;
    QString newName;
};

template <class Entry, class Change>
void WriteAndCompare(const Target& target, const QString& path, QList<Entry> (*read)(const QString&), const QString& key,
                     const QString& value, Change change)
{
    const QList<Entry> before = ReadOrEmpty(read, path);
    const QStringList sections = Sections(path);
    FUZZ_CHECK(before.size() == sections.size() + 1, "the entries do not match the sections");
    QString section;
    if (!sections.isEmpty() && target.existing)
        section = sections[target.place % sections.size()];
    else
        section = QStringLiteral("s") + target.newName;
    qsizetype index = EntryOf(sections, section);

    cINIFile ini;
    ini.IniFile = path;
    FUZZ_CHECK(ini.WriteKey(section, key, value), "a value could not be written");
    QList<Entry> expected = before;
    if (index == 0) {
        expected.append(Entry{});
        index = expected.size() - 1;
    }
    change(expected[index]);
    FUZZ_CHECK(ReadOrEmpty(read, path) == expected, "a written value does not read back, or another changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool groups = in.Bool();
    const uint8_t field = in.Byte();
    const QString value = in.Text(20, false);
    const QString number = QString::number(int8_t(in.Byte()));
    QStringList pieces;
    for (int i = in.Byte() % 4; i > 0; --i)
        pieces << in.Text(6, true);
    const QString searchers = pieces.join(u';');
    Target target;
    target.existing = in.Bool();
    target.place = in.Byte();
    target.newName = in.Text(6, false);
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::Folder() + (groups ? QStringLiteral("mul.ini") : QStringLiteral("searchs.ini"));
    fuzz::WriteFile(path, bytes);

    if (groups) {
        for (const MulSearchGroup& g : ReadOrEmpty(&ReadMulSearchList, path))
            FUZZ_CHECK(g.SearcherCount == g.Searchers.size(), "a searcher count does not match its searchers");
        if (field % 2 == 0) {
            WriteAndCompare(target, path, &ReadMulSearchList, QStringLiteral("Title"), value,
                            [&](MulSearchGroup& g) { g.Title = value; });
        } else {
            WriteAndCompare(target, path, &ReadMulSearchList, QStringLiteral("searchers"), searchers, [&](MulSearchGroup& g) {
                const QString trimmed = TrimBlanks(searchers);
                g.Searchers = trimmed.isEmpty() ? QStringList() : trimmed.split(u';');
                g.SearcherCount = int32_t(g.Searchers.size());
            });
        }
        return 0;
    }
    struct TextKey {
        const char* key;
        QString SearchEngineEntry::*member;
    };
    static const TextKey texts[] = {
        {"Name", &SearchEngineEntry::Name},         {"Title", &SearchEngineEntry::Title},
        {"Url", &SearchEngineEntry::Url},           {"PostInfo", &SearchEngineEntry::PostInfo},
        {"Description", &SearchEngineEntry::Description},
    };
    const size_t pick = field % (std::size(texts) + 1);
    if (pick < std::size(texts)) {
        const TextKey& t = texts[pick];
        WriteAndCompare(target, path, &ReadSearchEngineList, QString::fromLatin1(t.key), value,
                        [&](SearchEngineEntry& e) { e.*t.member = value; });
    } else {
        WriteAndCompare(target, path, &ReadSearchEngineList, QStringLiteral("type"), number,
                        [&](SearchEngineEntry& e) { e.Type = number.toInt(); });
    }
    return 0;
}
