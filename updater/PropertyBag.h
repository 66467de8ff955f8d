// The property bag a holder keeps a control's saved properties in: values by
// name, a value equal to its default left out.
#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace updater {

class PropertyBag {
public:
    // The stored value, or `defaultValue` when the bag holds none.
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const;
    // Stores `value`; a value equal to `defaultValue` is left out.
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue);

    bool Contains(const QString& name) const { return m_values.contains(name); }
    const QVariantMap& Values() const { return m_values; }

private:
    QVariantMap m_values;
};

} // namespace updater
