/*
 * Keeps a Windows-style registry in text files, one per root key, and answers the Reg calls from
 * it. A call takes the store's mutex, resolves its handle or root key to a hive and a path, and
 * brings that hive's tree in memory up to the file on disk. Reads are answered from the tree.
 * Changes go through one routine that takes a lock file, refreshes again, edits the tree and
 * writes the whole hive back, so several processes can share the folder. Handles hold paths as
 * text, never pointers into a tree, because a refresh replaces the tree.
 */
#include "platform/registry.h"
#include "platform/codepage.h"
#include "platform/lockwait.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- the tree

struct Value {
    QString name;
    quint32 type = REG_NONE;
    QByteArray data;
};

// Names compare as the system compares them: without regard to case.
QString fold(const QString& name) { return name.toUpper(); }

// One node of a hive's tree, owning its sub-keys and values. `values` and `positions` describe the
// same set and must change together: `positions` holds, for each folded name, the index of that
// value in `values`.
struct Key {
    QString name;
    std::map<QString, std::unique_ptr<Key>> children; // by folded name
    std::vector<Value> values;                          // in creation order
    QHash<QString, size_t> positions;                   // folded name -> index in values

    Key* child(const QString& childName) const
    {
        auto it = children.find(fold(childName));
        return it == children.end() ? nullptr : it->second.get();
    }
    // Finds or makes the child. One that exists keeps the spelling it was first given, so adding
    // "MAIN" after "Main" returns the key still named "Main".
    Key* addChild(const QString& childName)
    {
        auto& slot = children[fold(childName)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = childName;
        }
        return slot.get();
    }
    // The pointer goes into the vector, so it holds only until a value is added or removed or the
    // tree is refreshed.
    Value* value(const QString& valueName)
    {
        const auto it = positions.constFind(fold(valueName));
        return it == positions.constEnd() ? nullptr : &values[*it];
    }
    // Sets type and data of the value of that name (which keeps its
    // spelling and its place) or appends it.
    void setValue(const QString& valueName, quint32 type, const QByteArray& data)
    {
        const QString folded = fold(valueName);
        const auto it = positions.constFind(folded);
        if (it != positions.constEnd()) {
            values[*it].type = type;
            values[*it].data = data;
            return;
        }
        positions.insert(folded, values.size());
        values.push_back({valueName, type, data});
    }
    bool removeValue(const QString& valueName)
    {
        const auto it = positions.find(fold(valueName));
        if (it == positions.end())
            return false;
        const size_t at = *it;
        positions.erase(it);
        // Every value behind the removed one moves down a place, so its index is written anew.
        // With A, B, C at 0, 1, 2, removing A leaves B at 0 and C at 1; without the loop, a lookup
        // of B would land on C.
        values.erase(values.begin() + qsizetype(at));
        for (size_t i = at; i < values.size(); ++i)
            positions[fold(values[i].name)] = i;
        return true;
    }
    void clear()
    {
        children.clear();
        values.clear();
        positions.clear();
    }
};

// Walks down from `root` one name at a time, regardless of case. An empty path gives the root
// itself, so a call on a root key always finds its key; the first missing name gives null.
Key* findKey(Key& root, const QStringList& path)
{
    Key* key = &root;
    for (const QString& part : path) {
        key = key->child(part);
        if (!key)
            return nullptr;
    }
    return key;
}

// --------------------------------------------------------- the file format
//
//   ; CorvaneIE registry, hive HKEY_CURRENT_USER
//   [Software\Microsoft\Internet Explorer\Main]
//   "Start Page"=sz:"http://example.com/"
//   @=sz:"default value"
//   "Count"=dword:0000000b
//   "Blob"=hex(3):01,02,ff
//
// UTF-8 text. `sz` and `expand_sz` hold ANSI text with one terminating NUL,
// shown as the text it stands for; any other data is written as `hex(type)`.
// In quoted names and texts, "\" escapes "\", the quote, and characters
// that cannot stand in the file as \uXXXX. In key paths, "%", "[", "]" and
// such characters are written %XXXX.

bool needsEscape(const QString& s, qsizetype i)
{
    const QChar c = s.at(i);
    // The format is read line by line, so a raw line break in a name or text would cut its line in
    // two. Control characters are therefore always escaped.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return true;
    // A surrogate pair is one valid character and stays as it is. Half a pair has no UTF-8 form
    // and would be lost when the file is encoded, so it is written as its number.
    if (c.isHighSurrogate())
        return !(i + 1 < s.size() && s.at(i + 1).isLowSurrogate());
    if (c.isLowSurrogate())
        return !(i > 0 && s.at(i - 1).isHighSurrogate());
    return false;
}

QString hex4(QChar c) { return QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')); }

QString quoted(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (needsEscape(s, i)) {
            out += QStringLiteral("\\u") + hex4(c);
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// Writes one name of a key path. The brackets would be confused with those of the section line and
// "%" starts an escape: "a[1]" becomes "a%005b1%005d". The backslash is left alone, since sub-key
// paths given by callers are split at it before they become names.
QString keyComponent(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'%' || c == u'[' || c == u']' || needsEscape(s, i))
            out += u'%' + hex4(c);
        else
            out += c;
    }
    return out;
}

bool parseHex4(QStringView text, qsizetype pos, char16_t* out)
{
    // The length is checked first, so an escape cut off by the end of the line fails instead of
    // being read from fewer digits.
    if (pos + 4 > text.size())
        return false;
    bool ok = false;
    const uint v = text.mid(pos, 4).toUInt(&ok, 16);
    *out = char16_t(v);
    return ok;
}

// Reads a quoted string starting at `pos`; `pos` ends after the closing quote.
bool unquote(QStringView line, qsizetype& pos, QString* out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    ++pos;
    out->clear();
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c == u'\\') {
            if (pos + 1 >= line.size())
                return false;
            const QChar e = line[pos + 1];
            if (e == u'\\' || e == u'"') {
                *out += e;
                pos += 2;
            } else if (e == u'u') {
                char16_t unit;
                if (!parseHex4(line, pos + 2, &unit))
                    return false;
                *out += QChar(unit);
                // Steps over the backslash, the "u" and the four digits.
                pos += 6;
            } else {
                return false;
            }
            continue;
        }
        *out += c;
        ++pos;
    }
    // The line ended before a closing quote, which counts as damage. A line break within a text is
    // written as an escape, so a quoted text never runs on to the next line.
    return false;
}

bool decodeKeyComponent(QStringView text, QString* out)
{
    out->clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') {
            char16_t unit;
            if (!parseHex4(text, i + 1, &unit))
                return false;
            *out += QChar(unit);
            // Four digits are skipped here and the "%" by the loop's own step.
            i += 4;
        } else {
            *out += text[i];
        }
    }
    // A key name cannot be empty, so a path with two backslashes in a row or one at its end makes
    // the file unreadable instead of adding a nameless key.
    return !out->isEmpty();
}

// The text a REG_SZ or REG_EXPAND_SZ value stands for, when the data is
// exactly that text in the ANSI code page followed by one NUL.
bool dataAsText(const Value& v, QString* text)
{
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ)
        return false;
    if (v.data.isEmpty() || v.data.back() != '\0')
        return false;
    // Just one NUL is taken off. Data such as "ab" followed by two NULs still has one in its body,
    // so it is written as hex and keeps its exact length.
    const QByteArray body = v.data.left(v.data.size() - 1);
    if (body.contains('\0') || !codepage::isValidAnsi(body))
        return false;
    *text = codepage::fromAnsi(body);
    // Reading the file back encodes the text again, so the text form is used only when that gives
    // the very same bytes. Anything else falls back to hex, which loses nothing.
    return codepage::toAnsi(*text) == body;
}

// Picks the most readable form that parseData turns back into the same type and bytes. A DWORD
// whose data is not four bytes long, or a text that does not survive the round trip, is written as
// hex under its own type number.
QString formatValue(const Value& v)
{
    QString line = v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
    line += u'=';
    QString text;
    if (dataAsText(v, &text)) {
        line += (v.type == REG_SZ ? QStringLiteral("sz:") : QStringLiteral("expand_sz:")) + quoted(text);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        quint32 n;
        // The data is little-endian whatever the machine: the bytes 0b 00 00 00 are written as
        // dword:0000000b. Copying them out avoids reading an integer from an address that may not
        // be aligned.
        std::memcpy(&n, v.data.constData(), 4);
        line += QStringLiteral("dword:%1").arg(qFromLittleEndian(n), 8, 16, QLatin1Char('0'));
    } else {
        QStringList bytes;
        for (char b : v.data)
            bytes << QStringLiteral("%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
        line += QStringLiteral("hex(%1):").arg(v.type) + bytes.join(u',');
    }
    return line;
}

void formatKey(const Key& key, const QString& path, bool isRoot, QString* out)
{
    // Every key but the root gets its section even without values, or empty keys would vanish on
    // the next read. The root needs one only for values of its own; its path is empty, so the
    // section is "[]", which parse takes as the root.
    if (!isRoot || !key.values.empty()) {
        *out += u'[' + path + QStringLiteral("]\n");
        for (const Value& v : key.values)
            *out += formatValue(v) + u'\n';
        *out += u'\n';
    }
    // The map is sorted by folded name, so the order of keys in the file does not depend on the
    // order in which they were made. Values keep their creation order.
    for (const auto& [folded, child] : key.children) {
        const QString childPath =
            isRoot ? keyComponent(child->name) : path + u'\\' + keyComponent(child->name);
        formatKey(*child, childPath, false, out);
    }
}

QByteArray serialize(const Key& root, const QString& hiveName)
{
    QString out = QStringLiteral("; CorvaneIE registry, hive ") + hiveName + QStringLiteral("\n\n");
    formatKey(root, QString(), true, &out);
    return out.toUtf8();
}

// Reads what follows the "=" of a value line and is the counterpart of formatValue. It is strict:
// any unknown form, bad digit or trailing text fails, and with it the whole file.
bool parseData(QStringView spec, Value* v)
{
    auto textValue = [&](qsizetype prefix, quint32 type) {
        qsizetype pos = prefix;
        QString text;
        // The closing quote must be the last character of the line.
        if (!unquote(spec, pos, &text) || pos != spec.size())
            return false;
        v->type = type;
        // The file shows the text without its terminating NUL, so the NUL is put back here:
        // sz:"abc" becomes four bytes.
        v->data = codepage::toAnsi(text);
        v->data.append('\0');
        return true;
    };
    if (spec.startsWith(u"sz:"))
        return textValue(3, REG_SZ);
    if (spec.startsWith(u"expand_sz:"))
        return textValue(10, REG_EXPAND_SZ);
    if (spec.startsWith(u"dword:")) {
        const QStringView digits = spec.mid(6);
        bool ok = false;
        const quint32 n = digits.toUInt(&ok, 16);
        // More than eight digits are refused even if the number would fit, such as one with extra
        // leading zeros.
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return false;
        const quint32 le = qToLittleEndian(n);
        v->type = REG_DWORD;
        v->data = QByteArray(reinterpret_cast<const char*>(&le), 4);
        return true;
    }
    if (spec.startsWith(u"hex(")) {
        const qsizetype close = spec.indexOf(u"):");
        if (close < 0)
            return false;
        bool ok = false;
        v->type = spec.mid(4, close - 4).toUInt(&ok);
        if (!ok)
            return false;
        v->data.clear();
        const QStringView bytes = spec.mid(close + 2);
        // Data of no bytes is valid and is written as nothing after the colon. It must be handled
        // before the split, which would yield one empty piece and fail the two-digit check below.
        if (bytes.isEmpty())
            return true;
        for (QStringView b : bytes.split(u',')) {
            const uint n = b.toUInt(&ok, 16);
            if (!ok || b.size() != 2)
                return false;
            v->data.append(char(n));
        }
        return true;
    }
    return false;
}

// Builds the tree from a file's text. On false, `root` may hold the part read so far, so the
// caller has to throw it away.
bool parse(const QByteArray& bytes, Key* root)
{
    const QString text = QString::fromUtf8(bytes);
    Key* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also takes off the carriage return of a file edited with CRLF line ends. Spaces
        // inside quotes are not touched, as the quotes enclose them.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return false;
            const QStringView inner = line.mid(1, line.size() - 2);
            // Each section line gives a full path from the root, so the order of sections does not
            // matter. Missing parents are made on the way, and a section that appears twice adds
            // to the same key.
            current = root;
            if (inner.isEmpty())
                continue;
            for (QStringView part : inner.split(u'\\')) {
                QString name;
                if (!decodeKeyComponent(part, &name))
                    return false;
                current = current->addChild(name);
            }
            continue;
        }
        // A value ahead of the first section belongs to no key.
        if (!current)
            return false;
        Value v;
        qsizetype pos = 0;
        // "@" stands for the default value, whose name is the empty string `v.name` already holds.
        if (line.startsWith(u'@'))
            pos = 1;
        else if (!unquote(line, pos, &v.name))
            return false;
        if (pos >= line.size() || line[pos] != u'=')
            return false;
        if (!parseData(line.mid(pos + 1), &v))
            return false;
        // A name given twice: the later data counts.
        current->setValue(v.name, v.type, v.data);
    }
    return true;
}

// ------------------------------------------------------------- the hives

// What identifies one version of a hive file on disk.
struct Stamp {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    qint64 ctimeSec = 0;
    qint64 ctimeNsec = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& file)
{
    Stamp s;
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        s.exists = true;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.mtimeSec = st.st_mtim.tv_sec;
        s.mtimeNsec = st.st_mtim.tv_nsec;
        s.ctimeSec = st.st_ctim.tv_sec;
        s.ctimeNsec = st.st_ctim.tv_nsec;
    }
    return s;
}

// One root key's file and its tree in memory. While `damaged` is set, calls on the hive fail with
// ERROR_BADDB and nothing is saved, so a file that cannot be read is not overwritten with an empty
// tree.
struct Hive {
    QString file;
    QString name;
    Key root;
    Stamp stamp;
    // The file's last change lay well before the stamp was taken. File times
    // are coarse: a change made within the same tick as the one we read could
    // leave the same stamp, so a stamp is trusted only once it has settled.
    bool settled = false;
    bool loaded = false;
    bool damaged = false;
};

bool hasSettled(const Stamp& s)
{
    // A missing file needs no waiting: once it is made, `exists` alone makes the stamps differ.
    if (!s.exists)
        return true;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Only whole seconds are compared. A file changed in second 100 is still unsettled in second
    // 102 and settled from 103 on; until then every call reads it again.
    return now.tv_sec - s.ctimeSec > 2;
}

// Brings the hive in memory up to the file on disk.
void refresh(Hive& hive)
{
    // The stamp is taken before the file is read. If another process replaces the file in between,
    // the stamp kept is older than the contents, so the next call sees a difference and reads
    // again. Taken afterwards, it could pass old contents off as new.
    const Stamp now = stampOf(hive.file);
    if (hive.loaded && hive.settled && now == hive.stamp)
        return;
    // The first look of this process: what saves killed long ago left
    // beside the hive goes (without the store's lock, only what no save of
    // any version can still be writing).
    if (!hive.loaded)
        plainfile::RemoveStaleTemporariesOf(hive.file, plainfile::kStaleTemporaryAge);
    // Drops the whole old tree, so every Key and Value pointer into this hive is dead after a
    // refresh that gets this far.
    hive.root = Key();
    hive.damaged = false;
    hive.stamp = now;
    hive.settled = hasSettled(now);
    hive.loaded = true;
    if (!now.exists)
        return;
    // Read as the other stores are: never waiting on what is not a plain
    // file, never reading more than a store of settings holds. Anything
    // else is moved aside (and told), and the hive starts empty.
    const plainfile::FileRead read =
        plainfile::ReadAll(hive.file, plainfile::kSettingsFileLimit, plainfile::OnRefusal::SetAside);
    if (!read.setAsideAs.isEmpty()) {
        // The file was just moved away, so the stamp taken at the start no longer describes what
        // is on disk. The hive counts as empty, not damaged, and the next change writes a new
        // file.
        hive.stamp = stampOf(hive.file);
        hive.settled = hasSettled(hive.stamp);
        return;
    }
    if (read.result != plainfile::ReadResult::Ok || !parse(read.bytes, &hive.root)) {
        hive.root = Key();
        hive.damaged = true;
    }
}

bool save(Hive& hive)
{
    // The user's own: plainfile::kUserFileMode, replaced at once, never
    // written through a link, and never larger than the read above takes.
    if (!plainfile::WriteWhole(hive.file, serialize(hive.root, hive.name), plainfile::kUserFileMode,
                               plainfile::kSettingsFileLimit))
        return false;
    hive.stamp = stampOf(hive.file);
    // Makes the next call read the file again instead of relying on a stamp taken right after the
    // write.
    hive.settled = false;
    return true;
}

// Exclusive lock of the store folder for one change.
class StoreLock {
public:
    // One lock file serves all hives of the folder. The hives themselves would not do for locking:
    // each save replaces the file, and a lock on the old one would not hold back a process that
    // opens the new one. On any failure the descriptor stays -1, and callers must ask held()
    // before changing anything.
    explicit StoreLock(const QString& dir)
    {
        if (!QDir().mkpath(dir))
            return;
        const QString name = dir + QStringLiteral("/.lock");
        m_fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Another process that keeps the store is waited for, bounded.
        if (m_fd >= 0 && !lockwait::LockExclusive(m_fd, name)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The override is used as it stands. A relative XDG_CONFIG_HOME is ignored, as the base directory
// specification demands, and ~/.config takes its place. The environment is read at each call on a
// root key, while an open handle stays with the folder it was opened in.
QString storeDir()
{
    const QString over = qEnvironmentVariable("CORVANE_REGISTRY_DIR");
    if (!over.isEmpty())
        return over;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/CorvaneIE/registry");
}

// Also the test for a root key: an empty result means that the number must be looked up among the
// open handles.
QString rootName(HKEY key)
{
    switch (key) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    default: return QString();
    }
}

// An open key as folder, hive and path. A handle thus survives refreshes of the tree, and every
// use looks the path up again, which is how a key deleted meanwhile, even by another process, is
// noticed.
struct Handle {
    QString dir;
    QString hiveName;
    QStringList path;
    quint32 access = 0;
};

// The state shared by all calls of the process. Its functions do no locking, so `mutex` must be
// held around them and for as long as a Hive or Key taken from here is in use.
struct Store {
    QMutex mutex;
    std::map<QString, std::unique_ptr<Hive>> hives; // by file path
    std::unordered_map<HKEY, Handle> handles;
    HKEY nextHandle = 0x100;

    Hive& hive(const QString& dir, const QString& name)
    {
        const QString file = dir + u'/' + name + QStringLiteral(".reg");
        auto& slot = hives[file];
        if (!slot) {
            slot = std::make_unique<Hive>();
            slot->file = file;
            slot->name = name;
        }
        return *slot;
    }

    HKEY addHandle(Handle h)
    {
        HKEY id;
        // Numbers run from 0x100 in steps of 4 up to 0x7ffffff0 and then start over. After that
        // wrap an old handle may still be open, so numbers in use are passed over.
        do {
            id = nextHandle;
            nextHandle = nextHandle >= 0x7ffffff0u ? 0x100 : nextHandle + 4;
        } while (handles.count(id));
        handles[id] = std::move(h);
        return id;
    }
};

Store& store()
{
    static Store s;
    return s;
}

// Where a call lands: the hive, the path of the key named by the handle
// (`base`) and of the key the call addresses (`path`), and the rights.
struct Target {
    QString dir;
    Hive* hive = nullptr;
    QStringList base;
    QStringList path;
    quint32 access = 0;
};

// Resolves a handle and a sub-key, loads the hive, and checks that the key
// the handle stands for still exists.
qint32 locate(HKEY key, const QString& subKey, Target* t)
{
    // The caller must hold the store's mutex. The hive pointer put into the target stays good,
    // since hives are never taken out of the store, but keys found in its tree last only until the
    // next refresh.
    Store& s = store();
    const QString root = rootName(key);
    QString hiveName;
    if (!root.isEmpty()) {
        // Root keys need no opening: `base` stays empty and every right is granted.
        t->dir = storeDir();
        hiveName = root;
        t->access = KEY_ALL_ACCESS;
    } else {
        auto it = s.handles.find(key);
        if (it == s.handles.end())
            return ERROR_INVALID_HANDLE;
        t->dir = it->second.dir;
        hiveName = it->second.hiveName;
        t->base = it->second.path;
        t->access = it->second.access;
    }
    t->hive = &s.hive(t->dir, hiveName);
    refresh(*t->hive);
    if (t->hive->damaged)
        return ERROR_BADDB;
    if (!findKey(t->hive->root, t->base))
        return ERROR_KEY_DELETED;
    // Empty parts are dropped, so "\A\\B\" addresses the same key as "A\B", and an empty sub-key
    // addresses the handle's own key. Whether the full path exists is left to the caller, as some
    // calls are about to create it.
    t->path = t->base + subKey.split(u'\\', Qt::SkipEmptyParts);
    return ERROR_SUCCESS;
}

// Runs a change of a hive under the store lock on the newest file contents
// and writes the hive back when the change reports that it changed something.
// On a failed write the memory copy is dropped, so it is read again.
template <class Change>
qint32 modify(Target& t, Change change)
{
    StoreLock lock(t.dir);
    if (!lock.held())
        return ERROR_CANTWRITE;
    // Another process may have saved between locate and the lock; editing the older tree would
    // undo its change. This can replace the tree, so the change is handed the root and must find
    // its keys again instead of using pointers from before.
    refresh(*t.hive);
    if (t.hive->damaged)
        return ERROR_BADDB;
    if (!findKey(t.hive->root, t.base))
        return ERROR_KEY_DELETED;
    bool changed = false;
    const qint32 rc = change(t.hive->root, changed);
    // Under the store's lock no save of the hive is under way: every
    // temporary of it that nobody holds was left by a killed save.
    if (changed)
        plainfile::RemoveStaleTemporariesOf(t.hive->file, 0);
    // A change that reports nothing changed leaves the file alone and only passes on its result,
    // such as ERROR_FILE_NOT_FOUND. A failed write takes precedence over that result, since the
    // caller must not believe that the change was kept.
    if (changed && !save(*t.hive)) {
        t.hive->loaded = false;
        return ERROR_CANTWRITE;
    }
    return rc;
}

// Gives the path as the keys are spelled in the tree, not as the caller typed it. There is no null
// check: every key on the path must exist, so callers find or create it first.
QStringList spelledPath(Key& root, const QStringList& path)
{
    QStringList names;
    Key* key = &root;
    for (const QString& part : path) {
        key = key->child(part);
        names << key->name;
    }
    return names;
}

quint32 grantedRights(quint32 samDesired)
{
    return (samDesired & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : samDesired;
}

// Hands out data by the registry's size protocol. Without a buffer only the size is reported; with
// one too small, the needed size is reported and nothing is copied. For four bytes and a *cbData
// of 2, the caller gets ERROR_MORE_DATA and 4, and can call again.
qint32 copyData(const QByteArray& bytes, quint8* data, quint32* cbData)
{
    const quint32 size = quint32(bytes.size());
    if (!data) {
        if (cbData)
            *cbData = size;
        return ERROR_SUCCESS;
    }
    if (!cbData)
        return ERROR_INVALID_PARAMETER;
    if (*cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.constData(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

// A new handle to the key a call addressed.
HKEY handleFor(const Target& t, quint32 samDesired)
{
    return store().addHandle(
        {t.dir, t.hive->name, spelledPath(t.hive->root, t.path), grantedRights(samDesired)});
}

// Resolves an open key for a call that needs `right` on it.
qint32 locateWithRight(HKEY key, quint32 right, Target* t)
{
    // With no sub-key, `path` equals `base`, which locate has just found in the tree. Callers can
    // therefore use the result of findKey on it without a null check, as long as nothing refreshes
    // the hive in between.
    if (const qint32 rc = locate(key, QString(), t))
        return rc;
    return (t->access & right) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

qint32 deleteKey(HKEY key, const QString& subKey, bool withSubKeys)
{
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locate(key, subKey, &t))
        return rc;
    // An empty path is the root of a hive, which cannot be deleted. An empty sub-key on an opened
    // handle is different: it deletes the key the handle stands for, and later calls on that
    // handle get ERROR_KEY_DELETED.
    if (t.path.isEmpty())
        return ERROR_ACCESS_DENIED;
    const QStringList parentPath = t.path.mid(0, t.path.size() - 1);
    return modify(t, [&](Key& root, bool& changed) -> qint32 {
        Key* parent = findKey(root, parentPath);
        Key* victim = parent ? parent->child(t.path.back()) : nullptr;
        if (!victim)
            return ERROR_FILE_NOT_FOUND;
        if (!withSubKeys && !victim->children.empty())
            return ERROR_ACCESS_DENIED;
        // The parent owns its children, so this one erase frees the key with its values and
        // everything below it.
        parent->children.erase(fold(t.path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace

qint32 RegOpenKeyEx(HKEY key, const QString& subKey, quint32 options, quint32 samDesired,
                    HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locate(key, subKey, &t))
        return rc;
    // Opening never creates: a missing key is an error and `result` is left untouched.
    if (!findKey(t.hive->root, t.path))
        return ERROR_FILE_NOT_FOUND;
    *result = handleFor(t, samDesired);
    return ERROR_SUCCESS;
}

qint32 RegOpenKey(HKEY key, const QString& subKey, HKEY* result)
{
    return RegOpenKeyEx(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

qint32 RegCreateKeyEx(HKEY key, const QString& subKey, quint32 options, quint32 samDesired,
                      HKEY* result, quint32* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locate(key, subKey, &t))
        return rc;
    bool created = false;
    // A key that exists is opened without the store lock and without a write, and needs no right
    // to create sub-keys.
    if (!findKey(t.hive->root, t.path)) {
        if (!(t.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        const qint32 rc = modify(t, [&](Key& root, bool& changed) -> qint32 {
            Key* k = &root;
            for (const QString& part : t.path) {
                // The hive was refreshed under the lock, so another process may have made the key
                // since the check above. Then nothing is added, nothing is written, and the caller
                // is told that the key was there already.
                if (Key* existing = k->child(part)) {
                    k = existing;
                } else {
                    k = k->addChild(part);
                    changed = created = true;
                }
            }
            return ERROR_SUCCESS;
        });
        if (rc)
            return rc;
    }
    *result = handleFor(t, samDesired);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

qint32 RegCreateKey(HKEY key, const QString& subKey, HKEY* result)
{
    return RegCreateKeyEx(key, subKey, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, result);
}

qint32 RegCloseKey(HKEY key)
{
    // Closing a root key does nothing and succeeds, as no entry was made for it.
    if (!rootName(key).isEmpty())
        return ERROR_SUCCESS;
    QMutexLocker guard(&store().mutex);
    // Only the handle's entry goes; the hive is not looked at, so a handle to a deleted key can
    // still be closed.
    return store().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

qint32 RegQueryValueEx(HKEY key, const QString& valueName, quint32* type, quint8* data,
                       quint32* cbData)
{
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locateWithRight(key, KEY_QUERY_VALUE, &t))
        return rc;
    const Value* v = findKey(t.hive->root, t.path)->value(valueName);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so the type is known even when only the size is asked for or
    // the buffer is too small.
    if (type)
        *type = v->type;
    return copyData(v->data, data, cbData);
}

qint32 RegSetValueEx(HKEY key, const QString& valueName, quint32 type, const quint8* data,
                     quint32 cbData)
{
    // No data with a length of 0 is allowed and stores an empty value.
    if (!data && cbData)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locateWithRight(key, KEY_SET_VALUE, &t))
        return rc;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(cbData));
    return modify(t, [&](Key& root, bool& changed) -> qint32 {
        findKey(root, t.path)->setValue(valueName, type, bytes);
        changed = true;
        return ERROR_SUCCESS;
    });
}

qint32 RegSetValue(HKEY key, const QString& subKey, quint32 type, const QByteArray& ansiText)
{
    if (type != REG_SZ)
        return ERROR_INVALID_PARAMETER;
    HKEY target = 0;
    // The mutex is not held here: the calls below each take it, and as it is not recursive,
    // holding it would block this thread forever. The key and its value are thus saved in two
    // separate steps, and a failure of the second leaves the key created.
    qint32 rc = RegCreateKeyEx(key, subKey, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, &target);
    if (rc)
        return rc;
    QByteArray data = ansiText;
    // Callers pass the bare text, while the stored data includes its NUL: "abc" is set as four
    // bytes in the key's default value.
    data.append('\0');
    rc = RegSetValueEx(target, QString(), REG_SZ, reinterpret_cast<const quint8*>(data.constData()),
                       quint32(data.size()));
    RegCloseKey(target);
    return rc;
}

qint32 RegEnumValue(HKEY key, quint32 index, QString* name, quint32* nameChars, quint32* type,
                    quint8* data, quint32* cbData)
{
    if (!name || !nameChars)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locateWithRight(key, KEY_QUERY_VALUE, &t))
        return rc;
    const Key* k = findKey(t.hive->root, t.path);
    // The index follows creation order, and removing a value moves the later ones down. A caller
    // that deletes while counting up would skip values.
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    // On entry *nameChars is the room with the terminating NUL counted, on return the length
    // without it: "Count" needs 6 and gives back 5. Too little room leaves both name and count as
    // they were.
    if (quint32(v.name.size()) + 1 > *nameChars)
        return ERROR_MORE_DATA;
    *name = v.name;
    *nameChars = quint32(v.name.size());
    if (type)
        *type = v.type;
    return copyData(v.data, data, cbData);
}

qint32 RegDeleteValue(HKEY key, const QString& valueName)
{
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locateWithRight(key, KEY_SET_VALUE, &t))
        return rc;
    return modify(t, [&](Key& root, bool& changed) -> qint32 {
        // Removing a value that is not there reports an error with `changed` still false, so the
        // file is not written.
        if (!findKey(root, t.path)->removeValue(valueName))
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Copies all values of a key under one hold of the mutex and from one state of the hive, which a
// loop over RegEnumValue cannot promise, since the key may change between its calls.
qint32 RegReadKeyValues(HKEY key, const QString& subKey, QList<RegValue>* values)
{
    if (!values)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locate(key, subKey, &t))
        return rc;
    if (!(t.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const Key* k = findKey(t.hive->root, t.path);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    values->clear();
    values->reserve(qsizetype(k->values.size()));
    for (const Value& v : k->values)
        values->append({v.name, v.type, v.data});
    return ERROR_SUCCESS;
}

qint32 RegRewriteKey(HKEY key, const QString& subKey, const QList<RegValue>& values)
{
    QMutexLocker guard(&store().mutex);
    Target t;
    if (const qint32 rc = locate(key, subKey, &t))
        return rc;
    // The root of a hive is refused, because clearing it would drop every key in it.
    if (t.path.isEmpty() || !(t.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return modify(t, [&](Key& root, bool& changed) -> qint32 {
        Key* k = &root;
        // Missing keys along the path are made, so the key need not exist beforehand.
        for (const QString& part : t.path)
            k = k->addChild(part);
        // Clears sub-keys as well as values, leaving just the list given. All of it goes to disk
        // in one save, so other processes see the old key or the new one and never a half-filled
        // one. A name given twice keeps its first place and spelling with the later data.
        k->clear();
        for (const RegValue& v : values)
            k->setValue(v.name, v.type, v.data);
        changed = true;
        return ERROR_SUCCESS;
    });
}

qint32 RegDeleteKey(HKEY key, const QString& subKey) { return deleteKey(key, subKey, false); }

qint32 SHDeleteKey(HKEY key, const QString& subKey) { return deleteKey(key, subKey, true); }

// The store keeps no access lists. This and the two calls like it below only answer in the
// expected form: the list handed out is null, and setting one succeeds without effect.
qint32 GetNamedSecurityInfo(const QString&, int, quint32, PACL* dacl)
{
    if (dacl)
        *dacl = nullptr;
    return ERROR_SUCCESS;
}

qint32 SetEntriesInAcl(quint32 count, const EXPLICIT_ACCESS* entries, PACL, PACL* newAcl)
{
    // A null array is accepted only with a count of 0.
    if (!newAcl || (count && !entries))
        return ERROR_INVALID_PARAMETER;
    *newAcl = nullptr;
    // An entry needs a trustee that names someone.
    for (quint32 i = 0; i < count; ++i)
        if (entries[i].trusteeName.isEmpty())
            return ERROR_NONE_MAPPED;
    return ERROR_SUCCESS;
}

qint32 SetNamedSecurityInfo(const QString&, int, quint32, PACL) { return ERROR_SUCCESS; }

bool GetUserName(QString* name, quint32* size)
{
    if (!name || !size)
        return false;
    struct passwd pw;
    struct passwd* found = nullptr;
    // getpwuid_r puts the strings `pw` points to in this buffer, so it has to live until the name
    // has been copied.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    const QString user = QString::fromLocal8Bit(found->pw_name);
    // `size` counts UTF-16 units with room for a terminating NUL, on entry and on return. A
    // five-letter name needs 6; with less, the needed count is put there and the call fails, so
    // the caller can try again.
    if (user.isEmpty() || quint32(user.size()) + 1 > *size) {
        *size = quint32(user.size()) + 1;
        return false;
    }
    *name = user;
    *size = quint32(user.size()) + 1;
    return true;
}
