// The install journal, over arbitrary bytes and over installs killed half-way.
// Contracts: a journal is read only whole and as it was written: every cut of
// a journal is refused (never read as a shorter one that would undo only
// part of an install), and what is read names only places inside the program
// folder. An install killed after any file is undone whole by the next start;
// one that was not killed stands whole; a journal cut short makes the next
// start change nothing, and the whole journal then undoes the install.
#include "UpdaterFuzz.h"
#include "app/cINIFile.h"

using namespace updater;

namespace {

// Thrown from the install's progress report: the process dies there.
struct Killed {};

bool Inside(const QString& place)
{
    return !place.isEmpty() && !place.startsWith(u'/') && !place.split(u'/').contains(QStringLiteral(".."));
}

void ArbitraryBytes(fuzz::Input& in)
{
    const QByteArray bytes = in.Rest();
    const auto journal = InstallJournal::Decode(bytes);
    if (!journal)
        return;
    for (const QString& folder : journal->createdFolders)
        FUZZ_CHECK(Inside(folder), "a journal names a folder outside the program folder");
    for (const InstallJournal::Entry& e : journal->files)
        FUZZ_CHECK(Inside(e.relative), "a journal names a file outside the program folder");
    if (bytes.startsWith("corvane-update-journal 2\n"))
        FUZZ_CHECK(journal->Encode() == bytes, "a journal was read other than it was written");
}

void EveryCut(fuzz::Input& in)
{
    InstallJournal journal;
    journal.verMissing = in.Bool();
    if (!journal.verMissing)
        journal.oldVer = in.Text(6, true);
    for (int i = in.Byte() % 3; i > 0; --i)
        journal.createdFolders << QStringLiteral("d") + in.Text(5, false);
    for (int i = in.Byte() % 4; i > 0; --i) {
        const QString name = QStringLiteral("f") + in.Text(5, false);
        journal.files.append({in.Bool() ? name : journal.createdFolders.value(0, QStringLiteral("d")) + u'/' + name,
                              in.Bool()});
    }
    const QByteArray bytes = journal.Encode();
    const auto whole = InstallJournal::Decode(bytes);
    FUZZ_CHECK(whole && *whole == journal, "a whole journal does not read back");
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        FUZZ_CHECK(!InstallJournal::Decode(bytes.left(cut)), "a journal cut short was read");
}

void KilledInstall(fuzz::Input& in)
{
    // A release of up to three files, some replacing files that are there.
    QString text;
    const int files = 1 + in.Byte() % 3;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f") + in.Text(4, false);
        const QString folder = in.Bool() ? QStringLiteral("theme/") : QString();
        text += QStringLiteral("http://h/") + name + QStringLiteral("#/") + folder + name + u'#';
    }
    const FileList list = ParseFileList(text);
    if (!list.ok())
        return;
    const QString app = fuzz::FreshProgramFolder();
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        const QString place = RelativePath(list.items.at(i));
        if (in.Bool()) {
            QDir().mkpath(QFileInfo(app + place).absolutePath());
            fuzz::WriteFile(app + place, "old " + QByteArray::number(i));
        }
        const QString staged = app + kStagingFolder + u'/' + place;
        QDir().mkpath(QFileInfo(staged).absolutePath());
        fuzz::WriteFile(staged, "new " + QByteArray::number(i));
    }
    const auto before = fuzz::Picture(fuzz::Root());
    const int killAfter = in.Byte() % (list.items.size() + 1); // 0: not killed
    bool killed = false;
    bool installed = false;
    QString error;
    try {
        installed = InstallStaged(app, list.items, QStringLiteral("2.0"), &error, [&](int placed) {
            if (placed == killAfter)
                throw Killed{};
        });
    } catch (const Killed&) {
        killed = true;
    }
    cINIFile ini;
    ini.IniFile = app + QStringLiteral("tarnwick.ini");
    if (!killed) {
        if (!installed) {
            FUZZ_CHECK(fuzz::Picture(fuzz::Root()) == before, "a failed install changed the program folder");
            return;
        }
        for (qsizetype i = 0; i < list.items.size(); ++i)
            FUZZ_CHECK(fuzz::ReadFile(app + RelativePath(list.items.at(i))) == "new " + QByteArray::number(i),
                       "a finished install misses a file");
        FUZZ_CHECK(ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), QString()) == u"2.0",
                   "a finished install did not record its version");
        const auto done = fuzz::Picture(fuzz::Root());
        FUZZ_CHECK(RecoverInterruptedUpdate(app).isEmpty() && fuzz::Picture(fuzz::Root()) == done,
                   "the next start changed a finished install");
        return;
    }

    const QByteArray journal = fuzz::ReadFile(app + kJournalFile);
    FUZZ_CHECK(!journal.isEmpty(), "a killed install left no journal");
    if (in.Bool()) {
        // The journal damaged: cut short anywhere. The next start changes
        // nothing (it says so in the log).
        fuzz::WriteFile(app + kJournalFile, journal.left(in.Byte() % journal.size()));
        const auto damaged = fuzz::Picture(fuzz::Root());
        FUZZ_CHECK(!RecoverInterruptedUpdate(app).isEmpty(), "a damaged journal was not reported");
        auto now = fuzz::Picture(fuzz::Root());
        now.remove(QStringLiteral("app/Error.Log"));
        FUZZ_CHECK(now == damaged, "a journal cut short changed the program folder");
        fuzz::WriteFile(app + kJournalFile, journal);
    }
    FUZZ_CHECK(!RecoverInterruptedUpdate(app).isEmpty(), "undoing an install was not reported");
    auto undone = fuzz::Picture(fuzz::Root());
    undone.remove(QStringLiteral("app/Error.Log"));
    FUZZ_CHECK(undone == before, "a killed install was not undone whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    switch (in.Byte() % 3) {
    case 0:
        ArbitraryBytes(in);
        break;
    case 1:
        EveryCut(in);
        break;
    default:
        KilledInstall(in);
        break;
    }
    return 0;
}
