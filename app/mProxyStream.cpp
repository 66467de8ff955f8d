#include "app/mProxyStream.h"

#include "app/cStorage.h"
#include "platform/AppError.h"

#include <algorithm>

namespace {
// The smallest number of bytes one proxy entry takes in the stream: the
// prefixes of its four texts and the bypass byte.
constexpr int32_t kMinProxyEntryBytes = 2 + 2 + 1 + 1 + 4;
} // namespace

QList<ProxyEntry> ReadProxyRecords(cStorage& storage)
{
    const int32_t count = storage.GetInteger(4);
    if (count < 0)
        throw AppError(AppError::InputPastEndOfFile, QStringLiteral("bad proxy count"));
    QList<ProxyEntry> proxies{ProxyEntry{}};
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t before = storage.GetPos();
        ProxyEntry entry;
        entry.Name = storage.GetString(2);
        entry.Address = storage.GetString(2);
        entry.Port = storage.GetString(1);
        entry.ByPass = uint8_t(storage.GetInteger(1));
        entry.ByPassList = storage.GetString(4);
        // Reads at the end of the stream deliver nothing: a count larger
        // than the records stored shows up as an entry that took no bytes.
        if (storage.GetPos() - before < kMinProxyEntryBytes)
            throw AppError(AppError::InputPastEndOfFile, QStringLiteral("Input past end of file"));
        proxies << entry;
    }
    return proxies;
}

void WriteProxyRecords(cStorage& storage, const QList<ProxyEntry>& proxies, int32_t count)
{
    count = std::clamp(count, 0, int32_t(proxies.size()) - 1);
    storage.PutInteger(count, 4);
    for (int32_t i = 1; i <= count; ++i) {
        const ProxyEntry& entry = proxies.at(i);
        storage.WriteString(entry.Name, 2);
        storage.WriteString(entry.Address, 2);
        storage.WriteString(entry.Port, 1);
        storage.PutInteger(entry.ByPass, 1);
        storage.WriteString(entry.ByPassList, 4);
    }
}
