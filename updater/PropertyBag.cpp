/*
 * Stores and reads named values; writer and reader must pass equal defaults.
 */
#include "updater/PropertyBag.h"

namespace updater {

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const
{
    return m_values.value(name, defaultValue);
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value,
                                const QVariant& defaultValue)
{
    // Removal also clears an older value stored under this name.
    if (value == defaultValue)
        m_values.remove(name);
    else
        m_values.insert(name, value);
}

} // namespace updater
