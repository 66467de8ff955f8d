// The plug-in files over arbitrary bytes: a plug-in's description, and
// section Plugin of tarnwick.ini. Contracts: a description reads only with
// its flag, and a value written into it reads back with the others as before;
// the list holds no more entries than its count and no empty path, and
// survives save and load unchanged.
#include "FuzzSupport.h"
#include "app/cINIFile.h"
#include "input/plugin/mPluginFiles.h"
#include "platform/numbertext.h"

namespace {

// Whether a value read can be written back as it is. Not when it is still
// enclosed in quotes, nor when blanks begin or end it (a pair of quotes kept
// them inside): the profile functions drop one pair of quotes and the blanks
// around a value they read (platform/profile.h). Not when its bytes could not
// be decoded (they read as U+FFFD, which the file's code page writes as "?").
bool Rewritable(const QString& v)
{
    const bool quoted = v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
    const bool blankEdge = !v.isEmpty() && (numbertext::IsBlank(v.front()) || numbertext::IsBlank(v.back()));
    return !quoted && !blankEdge && !v.contains(QChar::ReplacementCharacter);
}

void Description(bool setFlag, uint8_t fieldChoice, const QString& value, const QString& path)
{
    cINIFile ini;
    ini.IniFile = path;
    if (setFlag)
        FUZZ_CHECK(ini.WriteKey(QStringLiteral("General"), QStringLiteral("Flag"), QStringLiteral("TW_Plugin")),
                   "the flag could not be written");
    const std::optional<PluginDescription> before = ReadPluginDescription(path);
    struct Field {
        const char* key;
        QString PluginDescription::*member;
    };
    static const Field fields[] = {
        {"FileName", &PluginDescription::dllFile}, {"name", &PluginDescription::name},
        {"version", &PluginDescription::version},  {"classid", &PluginDescription::classId},
        {"Icon", &PluginDescription::icon},        {"Description", &PluginDescription::description},
    };
    const Field& field = fields[fieldChoice % std::size(fields)];
    FUZZ_CHECK(ini.WriteKey(QStringLiteral("plugin"), QString::fromLatin1(field.key), value), "a value could not be written");
    std::optional<PluginDescription> expected = before;
    if (expected)
        (*expected).*field.member = value;
    FUZZ_CHECK(ReadPluginDescription(path) == expected, "a written value does not read back, or another changed");
}

void List(const QString& path)
{
    const PluginListSection read = ReadPluginListSection(path);
    FUZZ_CHECK(read.entries.size() <= std::max(read.count, 0), "more entries than the count");
    for (const PluginListEntry& e : read.entries) {
        FUZZ_CHECK(!e.storedPath.isEmpty(), "an entry without a path");
        if (!Rewritable(e.storedPath))
            return;
    }
    FUZZ_CHECK(WritePluginListSection(path, read.entries).ok, "the list could not be saved");
    const PluginListSection again = ReadPluginListSection(path);
    FUZZ_CHECK(again.count == read.entries.size() && again.entries == read.entries,
               "the list changed in a save and load");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool list = in.Bool();
    const QString path = fuzz::Folder() + (list ? QStringLiteral("tarnwick.ini") : QStringLiteral("plugin.ini"));
    if (list) {
        fuzz::WriteFile(path, in.Rest());
        List(path);
        return 0;
    }
    const bool setFlag = in.Bool();
    const uint8_t field = in.Byte();
    const QString value = in.Text(20, false);
    fuzz::WriteFile(path, in.Rest());
    Description(setFlag, field, value, path);
    return 0;
}
