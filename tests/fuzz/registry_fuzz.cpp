// The registry store's hive files over arbitrary bytes. Contracts: a hive
// either loads or is refused as damaged, and a refused one is never written
// over; in one that loads, a key rewritten as a whole reads back exactly as
// written, from memory and from the file by a fresh reader, and the rest of
// the hive reads as before.
#include "FuzzSupport.h"
#include "platform/registry.h"

#include <QDir>
#include <QSet>

namespace {

bool same(const QList<RegValue>& a, const QList<RegValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].data != b[i].data)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QString other = QStringLiteral("Software\\") + in.Text(12, false);
    QList<RegValue> values;
    QSet<QString> names;
    for (int n = in.Byte() % 5; n > 0; --n) {
        RegValue v{in.Text(12, false), quint32(in.Byte() % 8), in.Bytes(24)};
        if (!names.contains(v.name.toUpper())) {
            names.insert(v.name.toUpper());
            values.append(v);
        }
    }
    const QByteArray bytes = in.Rest();

    const QString first = fuzz::Folder() + QStringLiteral("reg");
    const QString second = fuzz::Folder() + QStringLiteral("again");
    QDir().mkpath(first);
    QDir().mkpath(second);
    fuzz::WriteFile(first + QStringLiteral("/HKEY_CURRENT_USER.reg"), bytes);
    qputenv("CORVANE_REGISTRY_DIR", QFile::encodeName(first));

    QList<RegValue> before;
    const qint32 read = RegReadKeyValues(HKEY_CURRENT_USER, other, &before);
    FUZZ_CHECK(read == ERROR_SUCCESS || read == ERROR_FILE_NOT_FOUND || read == ERROR_BADDB,
               "a hive read ends in neither values, a missing key nor damage");
    const QString target = QStringLiteral("Software\\Fuzz\\Typed");
    const qint32 written = RegRewriteKey(HKEY_CURRENT_USER, target, values);
    if (read == ERROR_BADDB) {
        FUZZ_CHECK(written == ERROR_BADDB, "a damaged hive was written to");
        FUZZ_CHECK(fuzz::ReadFile(first + QStringLiteral("/HKEY_CURRENT_USER.reg")) == bytes,
                   "a damaged hive was written over");
        return 0;
    }
    FUZZ_CHECK(written == ERROR_SUCCESS, "a key of a hive that loads was not written");
    QList<RegValue> back;
    FUZZ_CHECK(RegReadKeyValues(HKEY_CURRENT_USER, target, &back) == ERROR_SUCCESS && same(back, values),
               "a rewritten key does not read back as written");

    // A fresh reader of the file finds the same.
    fuzz::WriteFile(second + QStringLiteral("/HKEY_CURRENT_USER.reg"),
                    fuzz::ReadFile(first + QStringLiteral("/HKEY_CURRENT_USER.reg")));
    qputenv("CORVANE_REGISTRY_DIR", QFile::encodeName(second));
    FUZZ_CHECK(RegReadKeyValues(HKEY_CURRENT_USER, target, &back) == ERROR_SUCCESS && same(back, values),
               "a rewritten key does not read back from the file");
    // Unless one key lies on the other's path (the rewrite made the keys on
    // its way; empty parts of a path name no key).
    const QStringList targetParts = target.split(u'\\', Qt::SkipEmptyParts);
    const QStringList otherParts = other.split(u'\\', Qt::SkipEmptyParts);
    const auto leads = [](const QStringList& a, const QStringList& b) {
        if (a.size() > b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
                return false;
        return true;
    };
    const bool related = leads(otherParts, targetParts) || leads(targetParts, otherParts);
    if (!related) {
        QList<RegValue> after;
        const qint32 again = RegReadKeyValues(HKEY_CURRENT_USER, other, &after);
        FUZZ_CHECK(again == read && (read != ERROR_SUCCESS || same(after, before)),
                   "another key reads otherwise after the file was written");
    }
    return 0;
}
