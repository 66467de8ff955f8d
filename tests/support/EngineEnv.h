// The environment the engine needs in the tests (it runs as root without a
// GPU here, see scripts/engine-env); values already set are kept.
#pragma once
#include <QtGlobal>

inline void SetEngineTestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --disable-background-networking "
                                              "--disable-component-update");
}
