// The caption of a plug-in object, for the registries that show it.
#pragma once
#include "input/plugin/mPluginCall.h"
#include "platform/AppError.h"

template <typename T> QString PluginCaption(T* object)
{
    const char* text = nullptr;
    if (!object || !PluginCall("Plugin Caption", object, [&] { return object->Caption(&text); }))
        throw AppError(AppError::InvalidProcedureCall, QStringLiteral("Plugin Caption failed"));
    return PluginText(text);
}
