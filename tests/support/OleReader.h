// Reads a compound file with an independent reader (Debian's python3-olefile)
// so that tests can check that the files we write open elsewhere.
#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

namespace testsupport {

// Every element of the compound file: streams by their path ("dir/name") with
// their bytes, storages by their path followed by "/" with an empty value.
// Returns false and fills *error when the reader fails or rejects the file.
bool readCompoundFile(const QString& file, QMap<QString, QByteArray>* elements, QString* error);

} // namespace testsupport
