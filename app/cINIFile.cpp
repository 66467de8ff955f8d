/*
 * Reads go straight to the profile functions, while writes first ask whether this thread has a
 * batch open on the same file. The write methods choose IniName or IniFile and pass the change to
 * writeOne or applyEdits; there batchFor decides between keeping it in t_batch and writing it now.
 * A cINIBatch puts t_batch in place, and its Commit hands over the kept changes in the order they
 * were made.
 */
#include "app/cINIFile.h"

#include "platform/AppError.h"
#include "platform/profile.h"

#include <QFileInfo>
#include <vector>

namespace {

// The section reads need the file: throws AppError FileNotFound when it
// does not exist.
void requireIniFile(const QString& path)
{
    const QFileInfo info(path);
    // exists() is also true for a folder, hence the separate isDir() test.
    if (path.isEmpty() || !info.exists() || info.isDir())
        throw AppError(AppError::FileNotFound, QStringLiteral("File not found"));
}

// The batch of this thread: its file (absolute) and the changes kept.
struct Batch {
    QString file;
    QList<profile::ProfileEdit> edits;
};
// Null while no batch is open. It belongs to the cINIBatch whose m_outer is true, so that object
// must be committed and destroyed on the thread that made it.
thread_local Batch* t_batch = nullptr;

QString absoluteIni(const QString& path)
{
    // Makes relative and absolute spellings of a path compare equal; symbolic links are not
    // resolved, so a link and its target count as two files.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// The batch that takes writes of `file`, if there is one.
Batch* batchFor(const QString& file)
{
    return t_batch && !file.isEmpty() && absoluteIni(file) == t_batch->file ? t_batch : nullptr;
}

// Keeps the edits in the batch of their file, or writes them now.
SaveResult applyEdits(const QList<profile::ProfileEdit>& edits, const QString& file)
{
    if (Batch* b = batchFor(file)) {
        b->edits += edits;
        // Ok here means kept, not written: a disk failure shows up only in the result of Commit.
        return SaveResult::Ok();
    }
    return profile::WriteProfileEdits(edits, file);
}

bool writeOne(profile::ProfileEdit::Kind kind, const QString& section, const QString& key, const QString& value,
              const QString& file)
{
    if (Batch* b = batchFor(file)) {
        b->edits.append({kind, section, key, value, {}});
        return true;
    }
    switch (kind) {
    case profile::ProfileEdit::SetKey:
        return profile::WritePrivateProfileStringW(section, key, value, file);
    case profile::ProfileEdit::DeleteKey:
        return profile::WritePrivateProfileStringW(section, key, std::nullopt, file);
    // Only DeleteSection arrives here from the callers below. Another kind passed in without its
    // own case would remove the whole section.
    default:
        return profile::WritePrivateProfileStringW(section, std::nullopt, std::nullopt, file);
    }
}

} // namespace

cINIBatch::cINIBatch(const QString& file)
{
    if (t_batch && t_batch->file == absoluteIni(file))
        return; // joins the batch already open
    // One batch per thread: a batch on another file while one is open
    // leaves the writes of this one direct.
    if (t_batch)
        return;
    t_batch = new Batch{absoluteIni(file), {}};
    m_outer = true;
}

cINIBatch::~cINIBatch()
{
    if (m_outer) {
        delete t_batch;
        t_batch = nullptr;
    }
}

SaveResult cINIBatch::Commit()
{
    if (!m_outer)
        return SaveResult::Ok();
    // The changes leave the batch before the write, so a failed Commit does not keep them for a
    // second try. The batch itself stays open and gathers later writes.
    const QList<profile::ProfileEdit> edits = std::move(t_batch->edits);
    t_batch->edits.clear();
    if (edits.isEmpty())
        return SaveResult::Ok();
    return profile::WriteProfileEdits(edits, t_batch->file);
}

bool cINIFile::GetSectionNames(QStringList& SNames)
{
    requireIniFile(IniFile);
    const QStringList names = profile::ReadSectionNames(IniFile);
    if (names.isEmpty())
        return false;
    SNames = names;
    return true;
}

qint32 cINIFile::ReadInt(const QString& SectionName, const QString& KeyName, qint32 nDefault)
{
    return profile::GetPrivateProfileIntW(SectionName, KeyName, nDefault, IniFile);
}

QString cINIFile::ReadSection(const QString& SectionName)
{
    requireIniFile(IniFile);
    const QStringList lines = profile::ReadSectionLines(SectionName, IniFile);
    if (lines.isEmpty())
        return QString();
    // join puts CR LF only between lines, so the last one gets its own: "a=1" and "b=2" give
    // "a=1", CR LF, "b=2", CR LF.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

qint32 cINIFile::ReadSection2(const QString& SectionName, QChar* ptArr, qint32 lenData)
{
    // A negative length would turn into a huge unsigned one in the cast below: -1 becomes
    // 4294967295.
    if (lenData <= 0)
        return 0;
    return qint32(profile::GetPrivateProfileSectionW(SectionName, ptArr, quint32(lenData), IniFile));
}

QString cINIFile::ReadKey(const QString& SectionName, const QString& KeyName,
                          const QString& DefaultVal, const QString& IniName)
{
    if (bffSize < 0)
        throw AppError(AppError::InvalidProcedureCall,
                       QStringLiteral("Invalid procedure call or argument"));
    // One character more than the capacity passed on, so data() points at real storage even when
    // bffSize is 0. A negative size has to be refused first, since -1 would make the count 0.
    std::vector<QChar> buffer(size_t(bffSize) + 1);
    const quint32 n = profile::GetPrivateProfileStringW(
        SectionName, KeyName, DefaultVal, buffer.data(), quint32(bffSize),
        IniName.isEmpty() ? IniFile : IniName);
    return QString(buffer.data(), n);
}

bool cINIFile::WriteKey(const QString& SectionName, const QString& KeyName, const QString& nKey,
                        const QString& IniName)
{
    return writeOne(profile::ProfileEdit::SetKey, SectionName, KeyName, nKey, IniName.isEmpty() ? IniFile : IniName);
}

bool cINIFile::DeleteKey(const QString& SectionName, const QString& KeyName,
                         const QString& IniName)
{
    return writeOne(profile::ProfileEdit::DeleteKey, SectionName, KeyName, QString(),
                    IniName.isEmpty() ? IniFile : IniName);
}

bool cINIFile::DeleteSection(const QString& SectionName, const QString& IniName)
{
    return writeOne(profile::ProfileEdit::DeleteSection, SectionName, QString(), QString(),
                    IniName.isEmpty() ? IniFile : IniName);
}

SaveResult cINIFile::WriteSection(const QString& SectionName, const IniKeyValues& keys, const QString& IniName)
{
    return applyEdits({{profile::ProfileEdit::ReplaceSection, SectionName, {}, {}, keys}},
                      IniName.isEmpty() ? IniFile : IniName);
}

SaveResult cINIFile::WriteEdits(const QList<profile::ProfileEdit>& edits, const QString& IniName)
{
    return applyEdits(edits, IniName.isEmpty() ? IniFile : IniName);
}

SaveResult cINIFile::Written(bool ok)
{
    if (ok)
        return SaveResult::Ok();
    // Ask before this thread writes again, as the reason kept is that of its last write.
    const QString why = profile::LastWriteFailure();
    return SaveResult::Failed(why.isEmpty() ? QStringLiteral("the settings file was not written") : why);
}
