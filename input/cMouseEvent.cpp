#include "input/cMouseEvent.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace {

const QString kSection = QStringLiteral("MouseHand");
const QString kCountKey = QStringLiteral("MouseHandCount");

void logLoad(const QString& text) { appGlobals().gErrorLog.AddLog(QStringLiteral("MouseHand\t") + text, true); }

struct GestureObjects {
    cMouseEvent table;
    cCallByName leftRight;
    cCallByName rightLeft;
    // A rocker key whose stored value this run could not use: kept in the
    // file until the user picks a command.
    bool keepLeftRight = false;
    bool keepRightLeft = false;
};

std::unique_ptr<GestureObjects>& objects()
{
    static std::unique_ptr<GestureObjects> o;
    if (!o)
        o = std::make_unique<GestureObjects>();
    return o;
}

// The numeric value of a text as the program reads numbers: leading blanks
// skipped, an optional sign, the digits that follow; nothing for a text
// without digits.
std::optional<double> numberOf(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

} // namespace

// ---- The table ---------------------------------------------------------------

QString cMouseEvent::DirectionArrows(int direction)
{
    switch (direction) {
    case 1: return QStringLiteral("→");
    case 2: return QStringLiteral("↑");
    case 3: return QStringLiteral("←");
    case 4: return QStringLiteral("↓");
    default: return QString();
    }
}

QString cMouseEvent::KeyOf(const GestureDirections& dirs)
{
    return QString::number(dirs[0]) + QString::number(dirs[1]) + QString::number(dirs[2]);
}

QString cMouseEvent::DescriptionOf(const GestureDirections& dirs)
{
    return QStringLiteral("鼠标手势: ") + DirectionArrows(dirs[0]) + DirectionArrows(dirs[1]) + DirectionArrows(dirs[2]);
}

void cMouseEvent::AddHand()
{
    GestureEntry e;
    e.Description = QStringLiteral("鼠标手势: ");
    e.Command = std::make_shared<cCallByName>();
    m_entries.append(e);
}

bool cMouseEvent::RemoveHand(int32_t index)
{
    if (!valid(index))
        return false;
    m_entries.removeAt(index - 1);
    return true;
}

bool cMouseEvent::GetHand(int32_t index, GestureDirections& buffer) const
{
    if (!valid(index))
        return false;
    const GestureEntry& e = m_entries.at(index - 1);
    buffer = {e.Dir0, e.Dir1, e.Dir2};
    return true;
}

QString cMouseEvent::GetDescription(int32_t index) const
{
    return valid(index) ? m_entries.at(index - 1).Description : QString();
}

bool cMouseEvent::GetInfo_ByIndex(int32_t index, QString& description, QString& arrows, int32_t& insideNumber,
                                  QString& commandText) const
{
    if (!valid(index))
        return false;
    const GestureEntry& e = m_entries.at(index - 1);
    description = e.Description;
    arrows = DirectionArrows(e.Dir0) + DirectionArrows(e.Dir1) + DirectionArrows(e.Dir2);
    if (e.Command) {
        if (e.Command->GetCommandType() == cCallByName::kBuiltin)
            insideNumber = e.Command->GetCmdIdx_mnucmd();
        else if (e.Command->GetCommandType() == cCallByName::kPlugin)
            insideNumber = e.Command->GetCmdIdx_plugincmd();
        commandText = e.Command->EventText();
    } else {
        commandText.clear();
    }
    return true;
}

std::shared_ptr<cCallByName> cMouseEvent::GetCallObject_ByIndex(int32_t index) const
{
    return valid(index) ? m_entries.at(index - 1).Command : nullptr;
}

int32_t cMouseEvent::FindHandByKey(const QString& key) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).Key == key)
            return i + 1;
    return 0;
}

std::shared_ptr<cCallByName> cMouseEvent::GetCallObject_ByKey2(const GestureDirections& dirs) const
{
    const int32_t found = FindHandByKey(KeyOf(dirs));
    return found ? m_entries.at(found - 1).Command : nullptr;
}

bool cMouseEvent::ChangeHand_ByIndex(int32_t index, const GestureDirections& dirs)
{
    if (!valid(index))
        return false;
    const QString key = KeyOf(dirs);
    const int32_t found = FindHandByKey(key);
    if (found != 0 && found != index)
        return false;
    GestureEntry& e = m_entries[index - 1];
    e.Dir0 = dirs[0];
    e.Dir1 = dirs[1];
    e.Dir2 = dirs[2];
    e.Key = key;
    e.Description = DescriptionOf(dirs);
    return true;
}

void cMouseEvent::Save(const QString& file)
{
    if (m_keepStored) {
        // Entries this run could not read stay as they are stored.
        return;
    }
    cINIFile ini;
    ini.IniFile = file;
    ini.DeleteSection(kSection);
    ini.WriteKey(kSection, kCountKey, QStringLiteral(" ") + QString::number(GetHandCount()));
    for (int i = 0; i < m_entries.size(); ++i) {
        const GestureEntry& e = m_entries.at(i);
        const QString command = e.Command ? e.Command->GetCommandInfoString(QStringLiteral(",")) : QString();
        ini.WriteKey(kSection, QStringLiteral("mh") + QString::number(i + 1), e.Key + QStringLiteral(",") + command);
    }
}

void cMouseEvent::Load(const QString& file)
{
    m_entries.clear();
    m_keepStored = false;
    try {
        cINIFile ini;
        ini.IniFile = file;
        const QString countText = ini.ReadKey(kSection, kCountKey, QStringLiteral("0"));
        const std::optional<double> countValue = numberOf(countText);
        if (!countValue && !countText.trimmed().isEmpty()) {
            logLoad(QStringLiteral("unreadable count: ") + countText);
            m_keepStored = true;
        }
        // More entries than a section can hold are not asked for.
        const double rounded = countValue ? std::nearbyint(*countValue) : 0;
        const int count = rounded < 1 ? 0 : int(std::min(rounded, 100000.0));
        // A key that is missing reads as this text.
        const QString missing = QStringLiteral("\x01");
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("mh") + QString::number(i);
            const QString value = ini.ReadKey(kSection, name, missing);
            if (value == missing) {
                logLoad(name + QStringLiteral(": no such entry"));
                m_keepStored = true;
                continue;
            }
            QStringList fields = value.split(QLatin1Char(','));
            while (fields.size() < 3)
                fields << QString();
            QString key = fields.at(0);
            if (key.size() < 3)
                key = QStringLiteral("000");
            GestureDirections dirs{};
            bool known = true;
            for (int d = 0; d < 3; ++d) {
                const QChar c = key.at(d);
                const int v = c.isDigit() ? c.digitValue() : 0;
                if (v < 0 || v > 4)
                    known = false;
                dirs[size_t(d)] = uint8_t(std::max(v, 0));
            }
            if (!known) {
                logLoad(name + QStringLiteral(": unknown direction in ") + value);
                m_keepStored = true;
                continue;
            }
            auto command = std::make_shared<cCallByName>();
            const std::optional<double> type = fields.at(1).trimmed().isEmpty() ? std::optional<double>(0)
                                                                                  : numberOf(fields.at(1));
            const std::optional<double> number = fields.at(2).trimmed().isEmpty() ? std::optional<double>(0)
                                                                                    : numberOf(fields.at(2));
            const int32_t t = type ? int32_t(std::nearbyint(*type)) : -2;
            const int32_t n = number ? int32_t(std::nearbyint(*number)) : -1;
            const bool usable = (t == cCallByName::kBuiltin && n >= 0 && n <= cCallByName::kBuiltinCount)
                                || (t == cCallByName::kPlugin && n >= 0);
            if (!usable) {
                logLoad(name + QStringLiteral(": unknown command in ") + value);
                m_keepStored = true;
                continue;
            }
            command->SetCommandType(t);
            if (t == cCallByName::kBuiltin)
                command->SetCmdIdx_mnucmd(n);
            else
                command->SetCmdIdx_plugincmd(n);
            GestureEntry e;
            e.Dir0 = dirs[0];
            e.Dir1 = dirs[1];
            e.Dir2 = dirs[2];
            e.Key = KeyOf(dirs);
            e.Description = DescriptionOf(dirs);
            e.Command = command;
            m_entries.append(e);
        }
    } catch (...) {
        m_entries.clear();
        m_keepStored = true;
        logLoad(QStringLiteral("the table could not be read"));
    }
}

// ---- Program-wide objects and the settings -----------------------------------

cMouseEvent& gMouseEvent() { return objects()->table; }
cCallByName& gEventLeftRight() { return objects()->leftRight; }
cCallByName& gEventRightLeft() { return objects()->rightLeft; }
void resetGestureObjects() { objects().reset(); }

void SetRockerCommand(bool leftRight, int32_t number, const QString& stored)
{
    GestureObjects& o = *objects();
    cCallByName& rocker = leftRight ? o.leftRight : o.rightLeft;
    bool& keep = leftRight ? o.keepLeftRight : o.keepRightLeft;
    rocker.SetCommandType(cCallByName::kBuiltin);
    // The stored text is a bare number: "1,3" (a plug-in command, which a
    // rocker cannot hold) is not built-in command 1.
    const QString text = stored.isNull() ? QString::number(number) : stored.trimmed();
    bool isNumber = false;
    text.toInt(&isNumber);
    if (!isNumber || number < 0 || number > cCallByName::kBuiltinCount) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("MouseEvent\t")
                                          + (leftRight ? QStringLiteral("Event_LeftRight") : QStringLiteral("Event_RightLeft"))
                                          + QStringLiteral(": unknown command ") + text,
                                      true);
        rocker.SetCmdIdx_mnucmd(0);
        keep = true;
        return;
    }
    rocker.SetCmdIdx_mnucmd(number);
    keep = false;
}

void RockerChosen(bool leftRight, int32_t number)
{
    GestureObjects& o = *objects();
    cCallByName& rocker = leftRight ? o.leftRight : o.rightLeft;
    rocker.SetCommandType(cCallByName::kBuiltin);
    rocker.SetCmdIdx_mnucmd(number);
    (leftRight ? o.keepLeftRight : o.keepRightLeft) = false;
}

void ConnectGestureSettings()
{
    SettingsServices& s = settingsServices();
    s.setRockerCommand = [](RockerGesture g, int32_t number) {
        const bool leftRight = g == RockerGesture::LeftRight;
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        const QString stored = ini.ReadKey(QStringLiteral("MouseEvent"),
                                           leftRight ? QStringLiteral("Event_LeftRight") : QStringLiteral("Event_RightLeft"),
                                           QString::number(number));
        SetRockerCommand(leftRight, number, stored);
    };
    s.rockerCommandIndex = [](RockerGesture g) -> std::optional<int32_t> {
        GestureObjects& o = *objects();
        const bool lr = g == RockerGesture::LeftRight;
        if (lr ? o.keepLeftRight : o.keepRightLeft)
            return std::nullopt;
        return (lr ? o.leftRight : o.rightLeft).GetCmdIdx_mnucmd();
    };
    s.saveMouseGestures = [](const QString& iniPath) { gMouseEvent().Save(iniPath); };
}

void LoadGestureTable(const QString& iniPath)
{
    ConnectGestureSettings();
    gMouseEvent().Load(iniPath);
}
