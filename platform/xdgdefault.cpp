/*
 * Finds which program the desktop opens a type with, makes the browser that program and undoes it
 * again. A lookup walks the mimeapps.list files by priority and takes the first listed id that is
 * installed. Registration writes the desktop entry, works out the list edits in memory, saves the
 * replaced values to a record file and then writes the lists. Removal puts the recorded values
 * back and deletes the record last. Environment variables and files are read again on each call,
 * so nothing is cached between calls.
 */
#include "platform/xdgdefault.h"
#include "platform/plainfile.h"
#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>
#include <utility>

namespace xdgdefault {

namespace {

const QString kDefaultGroup = QStringLiteral("[Default Applications]");

// A relative path in the variable counts as unset, so the result is the fallback under the home
// folder.
QString homeFallback(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + underHome;
}

QString configHome() { return homeFallback("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString dataHome() { return homeFallback("XDG_DATA_HOME", QStringLiteral("/.local/share")); }

// The fallback stands in only for an unset or empty variable. Relative entries are dropped one by
// one: "rel:/opt/share" gives just /opt/share, and a value of relative entries alone gives an
// empty list.
QStringList dirList(const char* variable, const QString& fallback)
{
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        value = fallback;
    QStringList dirs;
    for (const QString& d : value.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            dirs << QDir::cleanPath(d);
    return dirs;
}

QStringList configDirs() { return dirList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")); }
QStringList dataDirs()
{
    return dirList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

// Desktop names of $XDG_CURRENT_DESKTOP, lower-cased as the file names use them.
QStringList currentDesktops()
{
    QStringList names;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        names << d.toLower();
    return names;
}

// The mimeapps.list files of one folder in the order they are consulted.
QStringList mimeappsFiles(const QString& dir)
{
    // Desktop-specific files come before the general one, since the first usable entry wins. For
    // "KDE:GNOME" the order is kde-mimeapps.list, gnome-mimeapps.list, mimeapps.list.
    QStringList files;
    for (const QString& desktop : currentDesktops())
        files << dir + u'/' + desktop + QStringLiteral("-mimeapps.list");
    files << dir + QStringLiteral("/mimeapps.list");
    return files;
}

QStringList applicationDirs()
{
    QStringList dirs{dataHome() + QStringLiteral("/applications")};
    for (const QString& d : dataDirs())
        dirs << d + QStringLiteral("/applications");
    return dirs;
}

// True when a desktop entry of that id is installed. An id "vendor-app.desktop"
// may also live as vendor/app.desktop.
bool isInstalled(const QString& id)
{
    // Ids come from list files, and one with a slash would be a path rather than a file name, so
    // it counts as not installed.
    if (id.isEmpty() || id.contains(u'/'))
        return false;
    // All hyphens are replaced at once: "a-b-c.desktop" is looked for under that name and as
    // a/b/c.desktop.
    QString nested = id;
    nested.replace(u'-', u'/');
    for (const QString& dir : applicationDirs())
        if (QFileInfo::exists(dir + u'/' + id) || QFileInfo::exists(dir + u'/' + nested))
            return true;
    return false;
}

bool readText(const QString& file, QString* text)
{
    // The desktop's lists: never waited on, never read beyond what a list
    // holds; they are the system's, so a refused one stays as it is.
    const plainfile::FileRead read = plainfile::ReadAll(file, plainfile::kListFileLimit, plainfile::OnRefusal::Quiet);
    // A missing file reads as an empty text and counts as success, so registration can start a
    // list that does not exist yet. For other failures the result is false and the caller's text
    // is left untouched.
    if (read.result == plainfile::ReadResult::Missing) {
        text->clear();
        return true;
    }
    if (read.result != plainfile::ReadResult::Ok)
        return false;
    *text = QString::fromUtf8(read.bytes);
    return true;
}

bool writeText(const QString& file, const QString& text, QString* error)
{
    if (QDir().mkpath(QFileInfo(file).absolutePath())) {
        // QSaveFile writes to a temporary file and replaces the target in commit(). If opening,
        // writing or committing fails, the old list stays as it was.
        QSaveFile f(file);
        const QByteArray bytes = text.toUtf8();
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
            return true;
    }
    if (error)
        *error = QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(file));
    return false;
}

// The first id of an entry value ("a.desktop;b.desktop;").
QString firstId(const QString& value)
{
    const QStringList ids = value.split(u';', Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.first().trimmed();
}

// Lines of a key file group: [first line after the header, end).
std::pair<qsizetype, qsizetype> groupRange(const QStringList& lines, const QString& header)
{
    // The first group with this header is the one used. The range ends at the next line starting
    // with "[" or at the end of the text, and begin equals end for a group without lines. {-1, -1}
    // means there is no such group.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() != header)
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith(u'['))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

// "key=value" → key; empty for comments and other lines.
QString lineKey(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(u'#'))
        return QString();
    const qsizetype eq = t.indexOf(u'=');
    // Covers both a line without "=" (-1) and one that starts with it (0), as neither has a key.
    return eq <= 0 ? QString() : t.left(eq).trimmed();
}

QString lineValue(const QString& line)
{
    // Expects a line for which lineKey() found a key; without "=" the whole line would come back
    // as the value.
    const QString t = line.trimmed();
    return t.mid(t.indexOf(u'=') + 1).trimmed();
}

QString groupEntry(const QString& text, const QString& header, const QString& key)
{
    const QStringList lines = text.split(u'\n');
    const auto [begin, end] = groupRange(lines, header);
    // The test for i >= 0 skips the loop when the group is missing, as begin is then -1. With
    // duplicate keys the first line wins.
    for (qsizetype i = begin; i >= 0 && i < end; ++i)
        if (lineKey(lines[i]) == key)
            return lineValue(lines[i]);
    return QString();
}

// The id the file sets as default for the type, when it names an installed one.
QString installedDefault(const QString& file, const QString& mimeType, bool* listed)
{
    QString text;
    if (!readText(file, &text))
        return QString();
    // Ids that are not installed are passed over: for "a.desktop;b.desktop" with only b installed
    // the result is b.desktop. When none is installed the result is empty and the caller goes on
    // to the next file.
    const QString value = defaultEntry(text, mimeType);
    if (value.isNull())
        return QString();
    *listed = true;
    for (const QString& id : value.split(u';', Qt::SkipEmptyParts))
        if (isInstalled(id.trimmed()))
            return id.trimmed();
    return QString();
}

// The record of replaced defaults: one line per file and type,
// "<file name in $XDG_CONFIG_HOME> <type>=<previous value>"; an empty
// previous value means the file had no entry for the type.
QString recordFile() { return configHome() + QStringLiteral("/CorvaneIE/replaced-defaults.list"); }

using Record = std::map<std::pair<QString, QString>, QString>;

Record readRecord()
{
    Record record;
    QString text;
    if (!readText(recordFile(), &text))
        return record;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // In "mimeapps.list text/html=a.desktop;" the space is at 13 and the "=" at 23, so the
        // type is the 9 characters from 14 on. The "=" is searched after the space, and later ones
        // stay part of the value.
        const qsizetype space = line.indexOf(u' ');
        const qsizetype eq = line.indexOf(u'=', space + 1);
        // Skips lines lacking a file name, a type or the "="; an empty value is kept, since it
        // records that there was no entry.
        if (space <= 0 || eq <= space + 1)
            continue;
        record[{line.left(space), line.mid(space + 1, eq - space - 1)}] = line.mid(eq + 1);
    }
    return record;
}

QString formatRecord(const Record& record)
{
    // The heading starts with "#", which readRecord() skips.
    QString text = QStringLiteral(
        "# Defaults that were in place before CorvaneIE became the default browser.\n");
    for (const auto& [key, value] : record)
        text += key.first + u' ' + key.second + u'=' + value + u'\n';
    return text;
}

// The user's mimeapps.list files that the registration edits: the general
// one, and a desktop-specific one where it exists (it overrides the other).
QStringList userMimeappsFiles()
{
    // The general file is included even when it does not exist, so that registration has a list to
    // create.
    QStringList files;
    for (const QString& file : mimeappsFiles(configHome()))
        if (QFileInfo(file).fileName() == QStringLiteral("mimeapps.list") || QFileInfo::exists(file))
            files << file;
    return files;
}

} // namespace

QString desktopId() { return QStringLiteral("corvaneie.desktop"); }

QStringList browserTypes()
{
    // Registration checks its result with the first type of this list, so http has to stay in
    // front.
    return {QStringLiteral("x-scheme-handler/http"), QStringLiteral("x-scheme-handler/https"),
            QStringLiteral("x-scheme-handler/ftp"), QStringLiteral("text/html"),
            QStringLiteral("application/x-mimearchive")};
}

QString defaultEntry(const QString& mimeappsText, const QString& mimeType)
{
    return groupEntry(mimeappsText, kDefaultGroup, mimeType);
}

QString withDefaultEntry(const QString& mimeappsText, const QString& mimeType, const QString& value)
{
    // Splitting an empty text would give one blank line, which would end up above the new group;
    // hence the empty list.
    QStringList lines;
    if (!mimeappsText.isEmpty())
        lines = mimeappsText.split(u'\n');
    // A text ending in a newline splits into a last empty piece. It is taken off here and the
    // newline is added again at the return, so the ending of an existing group's file stays as it
    // was.
    const bool endsWithNewline = mimeappsText.endsWith(u'\n');
    if (endsWithNewline)
        lines.removeLast();
    const QString entry = mimeType + u'=' + value;
    auto [begin, end] = groupRange(lines, kDefaultGroup);
    if (begin < 0) {
        if (value.isNull())
            return mimeappsText;
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << kDefaultGroup << entry;
        return lines.join(u'\n') + u'\n';
    }
    bool done = false;
    // The first line of the type is rewritten in place and further ones are removed; with a null
    // value all of them go. After a removal the index stays, because the next line has moved into
    // its place, and end shrinks with the list.
    for (qsizetype i = begin; i < end;) {
        if (lineKey(lines[i]) != mimeType) {
            ++i;
            continue;
        }
        if (!done && !value.isNull()) {
            lines[i] = entry;
            done = true;
            ++i;
        } else {
            lines.removeAt(i);
            --end;
        }
    }
    if (!done && !value.isNull()) {
        // Steps back over blank lines so that the entry joins the group's others. With the header
        // at 0, an entry at 1, a blank line at 2 and the next group at 3, the new line goes in at
        // 2.
        qsizetype at = end;
        while (at > begin && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, entry);
    }
    return lines.join(u'\n') + (endsWithNewline ? QStringLiteral("\n") : QString());
}

QString execLine(const QString& programPath)
{
    // The %u is added after the path is quoted, so it stays a separate argument and not part of
    // the program's path. Value escaping comes last because it applies to the whole line.
    return desktopentry::escapeValue(desktopentry::quoteExecArgument(programPath) +
                                     QStringLiteral(" %u"));
}

QString DefaultApplication(const QString& mimeType)
{
    bool listed = false;
    // The user's configuration folder comes first, then the system ones, then the application
    // folders, with the user's own again ahead.
    QStringList files;
    for (const QString& dir : QStringList{configHome()} + configDirs())
        files << mimeappsFiles(dir);
    for (const QString& dir : applicationDirs())
        files << mimeappsFiles(dir);
    for (const QString& file : files) {
        const QString id = installedDefault(file, mimeType, &listed);
        if (!id.isEmpty())
            return id;
    }
    // No default set anywhere: the first program the desktop's cache lists.
    for (const QString& dir : applicationDirs()) {
        QString text;
        if (!readText(dir + QStringLiteral("/mimeinfo.cache"), &text))
            continue;
        const QString value = groupEntry(text, QStringLiteral("[MIME Cache]"), mimeType);
        for (const QString& id : value.split(u';', Qt::SkipEmptyParts))
            if (isInstalled(id.trimmed()))
                return id.trimmed();
    }
    return QString();
}

bool RegisterDefaultBrowser(const QString& name, const QString& programPath, QString* error)
{
    // The three texts go into a single arg() call, which fills all places in one pass. With
    // chained calls, a "%" followed by a digit in the name or path could be taken for a place to
    // fill. The entry is written before the lists because the lookup at the end accepts installed
    // ids alone.
    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=%1\n"
                       "GenericName=Web Browser\n"
                       "GenericName[zh_CN]=网页浏览器\n"
                       "Icon=web-browser\n"
                       "Exec=%2\n"
                       "Terminal=false\n"
                       "Categories=Network;WebBrowser;\n"
                       "MimeType=%3;\n")
            .arg(desktopentry::escapeValue(name), execLine(programPath), browserTypes().join(u';'));
    if (!writeText(dataHome() + QStringLiteral("/applications/") + desktopId(), entry, error))
        return false;

    // Remember what each type had before, unless it already names the browser
    // (a second registration keeps the first record).
    Record record = readRecord();
    // New texts are collected first, so a list that cannot be read ends the registration before
    // any list has changed.
    std::map<QString, QString> edited; // file → new text
    for (const QString& file : userMimeappsFiles()) {
        QString text;
        if (!readText(file, &text)) {
            if (error)
                *error = QStringLiteral("无法读取文件 %1").arg(QDir::toNativeSeparators(file));
            return false;
        }
        const bool general = QFileInfo(file).fileName() == QStringLiteral("mimeapps.list");
        QString updated = text;
        for (const QString& type : browserTypes()) {
            // A desktop-specific file is edited just for the types it already lists; for the
            // others the general file decides.
            const QString current = defaultEntry(text, type);
            if (!general && current.isNull())
                continue;
            if (firstId(current) == desktopId())
                continue;
            // Keeps the whole previous value, such as "a.desktop;b.desktop;", not just its first
            // id. If the user chose another program after an earlier registration, that newer
            // choice replaces the recorded one.
            record[{QFileInfo(file).fileName(), type}] = current.isNull() ? QString() : current;
            updated = withDefaultEntry(updated, type, desktopId());
        }
        if (updated != text)
            edited[file] = updated;
    }
    // The record goes to disk before the lists: once a list is changed, its old value exists
    // nowhere else.
    if (!edited.empty() && !writeText(recordFile(), formatRecord(record), error))
        return false;
    for (const auto& [file, text] : edited)
        if (!writeText(file, text, error))
            return false;

    // Reads the result back through the normal lookup, for http alone. A false here does not undo
    // the files already written.
    if (DefaultApplication(browserTypes().first()) != desktopId()) {
        if (error)
            *error = QStringLiteral("桌面环境的设置仍以其他程序打开网址。");
        return false;
    }
    return true;
}

bool RemoveDefaultBrowser(QString* error)
{
    Record record = readRecord();
    // The files edited then, also those of a desktop other than the current one.
    QStringList files = userMimeappsFiles();
    for (const auto& [key, previous] : record) {
        // Recorded names with a slash are ignored, so the files added here lie directly in the
        // configuration folder.
        const QString file = configHome() + u'/' + key.first;
        if (!key.first.contains(u'/') && !files.contains(file))
            files << file;
    }
    bool ok = true;
    for (const QString& file : files) {
        QString text;
        if (!readText(file, &text))
            continue;
        const QString fileName = QFileInfo(file).fileName();
        QString updated = text;
        for (const QString& type : browserTypes()) {
            if (firstId(defaultEntry(text, type)) != desktopId())
                continue;
            const auto it = record.find({fileName, type});
            // An empty recorded value must become a null one, because withDefaultEntry() removes
            // the entry on null but would write "text/html=" for a text that is merely empty.
            const QString previous = it == record.end() ? QString() : it->second;
            updated = withDefaultEntry(updated, type, previous.isEmpty() ? QString() : previous);
        }
        // A failed write does not stop the loop, so the remaining files are still restored.
        if (updated != text && !writeText(file, updated, error))
            ok = false;
    }
    // The record is deleted only if no write failed; otherwise it stays, and a repeated removal
    // still finds the old values.
    if (ok && QFileInfo::exists(recordFile()) && !QFile::remove(recordFile())) {
        if (error)
            *error = QStringLiteral("无法删除文件 %1").arg(QDir::toNativeSeparators(recordFile()));
        ok = false;
    }
    return ok;
}

} // namespace xdgdefault
