#include "OleReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace testsupport {

namespace {
// Lists every element; olefile is told to raise on every defect it notices,
// down to the ones it is unsure of.
const char* const Script = R"(
import json, sys, olefile
if not olefile.isOleFile(sys.argv[1]):
    sys.exit('not a compound file')
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_UNSURE)
out = {}
for entry in ole.listdir(streams=True, storages=True):
    path = '/'.join(entry)
    if ole.get_type(entry) == olefile.STGTY_STORAGE:
        out[path + '/'] = ''
    else:
        out[path] = ole.openstream(entry).read().hex()
ole.close()
print(json.dumps(out))
)";
} // namespace

bool readCompoundFile(const QString& file, QMap<QString, QByteArray>* elements, QString* error)
{
    QProcess py;
    // The Python first on PATH may lack Debian's modules; olefile is Debian's.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Script), file});
    if (!py.waitForFinished(60000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        *error = QStringLiteral("olefile: ") + QString::fromUtf8(py.readAllStandardError());
        return false;
    }
    const QJsonObject obj = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    elements->clear();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        elements->insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
    return true;
}

} // namespace testsupport
