// The proxy list of Config.dat (stream "proxy") over arbitrary stream bytes.
// Contracts: a list that reads holds as many proxies as its count says; it
// survives save and load unchanged; a save asked for more proxies than the
// list holds writes those it holds.
#include "FuzzSupport.h"
#include "app/cStorage.h"
#include "app/mProxyStream.h"
#include "platform/AppError.h"

#include <optional>

namespace {

std::optional<QList<ProxyEntry>> Read(const QString& path)
{
    cStorage st;
    FUZZ_CHECK(st.OpenFile(path, QStringLiteral("proxy")), "Config.dat does not open");
    try {
        return ReadProxyRecords(st);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int extra = in.Byte() % 4;
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::Folder() + QStringLiteral("Config.dat");
    fuzz::PutStream(path, QStringLiteral("proxy"), bytes);

    const std::optional<QList<ProxyEntry>> read = Read(path);
    if (!read)
        return 0;
    FUZZ_CHECK(read->size() == fuzz::LeadingCount(bytes) + 1, "the proxy count does not match its array");
    FUZZ_CHECK(read->first() == ProxyEntry{}, "entry 0 is not the empty placeholder");
    {
        cStorage st;
        FUZZ_CHECK(st.OpenFile(path, QStringLiteral("proxy")), "Config.dat does not open");
        WriteProxyRecords(st, *read, int32_t(read->size()) - 1 + extra);
        st.CloseFile();
    }
    const std::optional<QList<ProxyEntry>> again = Read(path);
    FUZZ_CHECK(again && *again == *read, "the proxy list changed in a save and load");
    return 0;
}
