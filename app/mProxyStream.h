// The records of the stream "proxy" of Config.dat, read and written on an
// open record store:
//   N (4 bytes, signed), then per proxy Name (2-byte prefix), Address
//   (2-byte prefix), Port (1-byte prefix), ByPass (1 byte), ByPassList
//   (4-byte prefix); texts are UTF-16LE after their byte-length prefix.
#pragma once
#include "app/AppGlobals.h"

#include <QList>
#include <cstdint>

class cStorage;

// The proxies from the stream's position: entry 0 an empty placeholder,
// entries 1..N the records. A negative N, or fewer records than N, raises
// AppError.
QList<ProxyEntry> ReadProxyRecords(cStorage& storage);
// Writes the count and entries 1..count of proxies; the count written is the
// number of records written (count held to 0..proxies.size() - 1), so that
// the stream always reads back whole.
void WriteProxyRecords(cStorage& storage, const QList<ProxyEntry>& proxies, int32_t count);
