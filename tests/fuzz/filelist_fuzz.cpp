// The release's file list (FileList.txt) over arbitrary bytes, as the
// download window reads it. Contracts: a list is taken whole or refused
// whole, and a refused list installs nothing; a list that is taken names
// each place once, only inside the program folder, with an http address; its
// install writes only inside the program folder and either places every
// file and the new version or leaves the folder as it was.
#include "UpdaterFuzz.h"
#include "app/cINIFile.h"
#include "platform/codepage.h"

#include <QSet>
#include <QUrl>

using namespace updater;

namespace {

bool SafeName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const FileList list = ParseFileList(TrimBlanks(codepage::fromAnsi(bytes)));
    const QString app = fuzz::FreshProgramFolder();
    const auto before = fuzz::Picture(fuzz::Root());

    if (!list.ok()) {
        FUZZ_CHECK(list.items.isEmpty(), "a refused list keeps some of its files");
        QString error;
        FUZZ_CHECK(!InstallStaged(app, list.items, QStringLiteral("9.9"), &error), "a refused list installed");
        FUZZ_CHECK(fuzz::Picture(fuzz::Root()) == before, "a refused list changed the program folder");
        return 0;
    }

    QSet<QString> places;
    for (const FileItem& item : list.items) {
        const QUrl url(item.url);
        FUZZ_CHECK(url.scheme().toLower() == u"http" || url.scheme().toLower() == u"https", "not an http address");
        FUZZ_CHECK(!url.host().isEmpty(), "an address without a host");
        FUZZ_CHECK(SafeName(item.fileName) && item.fileName == FileNameFromUrl(item.url), "an unusable file name");
        FUZZ_CHECK(item.folder.isEmpty() || SafeName(item.folder), "an unusable folder");
        const QString place = RelativePath(item).toLower();
        FUZZ_CHECK(!places.contains(place), "one place listed twice");
        places.insert(place);
    }
    if (list.items.size() > 8)
        return 0; // the install below is about places, not numbers

    // Every file arrived: the install places them all, or none.
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        const QString staged = app + kStagingFolder + u'/' + RelativePath(list.items.at(i));
        QDir().mkpath(QFileInfo(staged).absolutePath());
        QFile file(staged);
        // A name this file system cannot hold (too long): its download fails
        // and nothing is installed.
        if (!file.open(QIODevice::WriteOnly) || file.write("file " + QByteArray::number(i)) < 0)
            return 0;
    }
    QString error;
    const bool installed = InstallStaged(app, list.items, QStringLiteral("9.9"), &error);
    const auto after = fuzz::Picture(fuzz::Root());
    FUZZ_CHECK(after.value(QStringLiteral("outside.txt")) == "outside the program folder",
               "the install changed a file outside the program folder");
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        FUZZ_CHECK(it.key() == u"outside.txt" || it.key() == u"app" || it.key().startsWith(QStringLiteral("app/")),
                   "the install wrote outside the program folder");
    if (!installed) {
        FUZZ_CHECK(after == before, "a failed install left the program folder changed");
        return 0;
    }
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        // A release's own settings file then takes the new version.
        const QString place = RelativePath(list.items.at(i));
        if (place.compare(QStringLiteral("tarnwick.ini"), Qt::CaseInsensitive) != 0)
            FUZZ_CHECK(fuzz::ReadFile(app + place) == "file " + QByteArray::number(i),
                       "an installed file is not the downloaded one");
    }
    FUZZ_CHECK(!QFileInfo::exists(app + kJournalFile) && !QFileInfo::exists(app + kBackupFolder),
               "the install left its journal or backup");
    cINIFile ini;
    ini.IniFile = app + QStringLiteral("tarnwick.ini");
    FUZZ_CHECK(ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), QString()) == u"9.9",
               "the new version was not recorded");
    return 0;
}
