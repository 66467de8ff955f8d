/*
 * Keeps the table that turns a drawn gesture into a command, together with the two rocker
 * commands, and moves them between memory and the settings. LoadGestureTable first puts the
 * callbacks into the settings services and then fills the table; a lookup joins three directions
 * into a key and takes the first entry that has it. Table indexes passed in or out count from 1,
 * with 0 for "not found", while the list itself counts from 0. Keep flags protect a table that was
 * not read whole, or a rocker text that could not be used, from being overwritten before the user
 * makes a choice.
 */
#include "input/cMouseEvent.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "platform/profile.h"

#include <QStringList>
#include <algorithm>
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

// Returns the pointer itself, not the object, so that resetGestureObjects can empty it; the next
// call then makes a fresh set. References got earlier from gMouseEvent or the rocker functions
// dangle after a reset and must be fetched again.
std::unique_ptr<GestureObjects>& gestureObjects()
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

// An entry as stored: the first three characters of key give the
// directions, the type field the command's kind (kept as it stands), the
// number field its number. runnable: false for an entry that can never run.
GestureEntry loadedEntry(const QString& key, const QString& typeField, const QString& numberField, bool* runnable)
{
    GestureDirections dirs{};
    bool ok = true;
    for (int d = 0; d < 3; ++d) {
        // A character that is no digit gives 0; a digit past 4 stays, has no
        // arrow and matches no gesture that can be drawn.
        const QChar c = key.at(d);
        const int v = c.isDigit() ? std::max(c.digitValue(), 0) : 0;
        // One digit past 4 marks the whole entry as not runnable, but the digit is still stored,
        // so "170" keeps its key.
        ok = ok && v <= 4;
        dirs[size_t(d)] = uint8_t(v);
    }
    // A blank field and a field that is no number both count as 0. Other values are rounded and
    // then clamped before the cast, which would otherwise be undefined for large ones:
    // "99999999999" becomes 2147483647.
    const auto valueOf = [](const QString& field) {
        const std::optional<double> v = field.trimmed().isEmpty() ? std::optional<double>(0) : numberOf(field);
        return v ? int32_t(std::clamp(std::nearbyint(*v), -2147483648.0, 2147483647.0)) : 0;
    };
    const int32_t type = valueOf(typeField);
    const int32_t number = valueOf(numberField);
    auto command = std::make_shared<cCallByName>();
    command->SetCommandType(type);
    if (type == cCallByName::kBuiltin)
        command->SetCmdIdx_mnucmd(number);
    else if (type == cCallByName::kPlugin)
        command->SetCmdIdx_plugincmd(number);
    *runnable = ok && ((type == cCallByName::kBuiltin && number >= 0 && number <= cCallByName::kBuiltinCount)
                            || (type == cCallByName::kPlugin && number >= 0));
    GestureEntry e;
    e.Dir0 = dirs[0];
    e.Dir1 = dirs[1];
    e.Dir2 = dirs[2];
    // Key and description are derived from the directions, so they must change together with them,
    // as ChangeHand_ByIndex also does. For "130,0,1" the key is "130" and the description ends in
    // →←.
    e.Key = cMouseEvent::KeyOf(dirs);
    e.Description = cMouseEvent::DescriptionOf(dirs);
    e.Command = command;
    return e;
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

// Joins the digits without a separator, {1, 3, 0} giving "130". This stays unambiguous only while
// each direction is a single digit, which loadedEntry ensures for stored entries.
QString cMouseEvent::KeyOf(const GestureDirections& dirs)
{
    return QString::number(dirs[0]) + QString::number(dirs[1]) + QString::number(dirs[2]);
}

QString cMouseEvent::DescriptionOf(const GestureDirections& dirs)
{
    return QStringLiteral("鼠标手势: ") + DirectionArrows(dirs[0]) + DirectionArrows(dirs[1]) + DirectionArrows(dirs[2]);
}

// The new entry has directions 0 but an empty key, not "000", so no lookup by directions finds it
// until ChangeHand_ByIndex gives it a key. Adding does not clear m_keepStored: without MarkEdited,
// a table that was not read whole is still not written by Save.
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
    // Later entries move down by one, so indexes held by a caller are stale after this; Save also
    // numbers the mh keys by the new positions.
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
    // insideNumber is written only for the two known kinds, so a caller that reuses one variable
    // for several rows has to reset it before each call.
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

// The pointer is shared with the table: changing the command through it changes the entry. It is
// null for an index out of range.
std::shared_ptr<cCallByName> cMouseEvent::GetCallObject_ByIndex(int32_t index) const
{
    return valid(index) ? m_entries.at(index - 1).Command : nullptr;
}

// Load does not reject duplicate keys, so several entries may share one; the lowest index wins and
// the later ones are never reached by a drawn gesture.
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
    // Finding the entry itself is no conflict, so setting the directions it already has succeeds.
    // With entry 1 holding "130", giving {1, 3, 0} to entry 2 is refused before anything is
    // changed.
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

SaveResult cMouseEvent::Save(const QString& file)
{
    // Writing now would replace the stored section with a table that is empty or was never loaded.
    if (m_keepStored)
        return KeepStoredList(QStringLiteral("cMouseEvent.Save"));
    IniKeyValues keys{{kCountKey, QStringLiteral(" ") + QString::number(GetHandCount())}};
    for (int i = 0; i < m_entries.size(); ++i) {
        const GestureEntry& e = m_entries.at(i);
        // An entry without a command is written as its key and a comma; the missing fields read
        // back as 0. An empty key reads back as "000".
        const QString command = e.Command ? e.Command->GetCommandInfoString(QStringLiteral(",")) : QString();
        keys.append({QStringLiteral("mh") + QString::number(i + 1), e.Key + QStringLiteral(",") + command});
    }
    cINIFile ini;
    ini.IniFile = file;
    return ini.WriteSection(kSection, keys);
}

void cMouseEvent::Load(const QString& file)
{
    m_entries.clear();
    // Kept until the table has been read whole.
    m_keepStored = true;
    // Checked separately because ReadKey falls back to its default: an unreadable file would
    // otherwise look like a count of 0, and the empty table would count as read whole.
    if (!profile::FileReadable(file)) {
        logLoad(QStringLiteral("the settings file cannot be read"));
        return;
    }
    try {
        bool whole = true;
        cINIFile ini;
        ini.IniFile = file;
        const QString countText = ini.ReadKey(kSection, kCountKey, QStringLiteral("0"));
        const std::optional<double> countValue = numberOf(countText);
        // A missing or blank count means an empty table that may be saved over. Text such as "abc"
        // also loads no entries, but it clears whole, so the stored section is kept.
        if (!countValue && !countText.trimmed().isEmpty()) {
            logLoad(QStringLiteral("unreadable count: ") + countText);
            whole = false;
        }
        // More entries than a section can hold are not asked for.
        const double rounded = countValue ? std::nearbyint(*countValue) : 0;
        // Limited while still a double, since casting a huge count to int would be undefined.
        // Counts below 1, negative ones included, load nothing.
        const int count = rounded < 1 ? 0 : int(std::min(rounded, 100000.0));
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("mh") + QString::number(i);
            // A missing entry reads as no gesture with built-in command 0.
            const QString value = ini.ReadKey(kSection, name, QStringLiteral("00000000000"));
            QStringList fields = value.split(QLatin1Char(','));
            // Fills up short entries so that the fields at 1 and 2 can be read; the default value
            // has no comma and gets both of them here.
            while (fields.size() < 3)
                fields << QString();
            QString key = fields.at(0);
            // loadedEntry reads three characters without checking the length, so a shorter key is
            // replaced as a whole: "13" becomes "000", not "130".
            if (key.size() < 3)
                key = QStringLiteral("000");
            bool runnable = true;
            const GestureEntry e = loadedEntry(key, fields.at(1), fields.at(2), &runnable);
            if (!runnable)
                logLoad(name + QStringLiteral(": cannot run, does nothing: ") + value);
            // Entries that cannot run are added too, so the index of each entry stays equal to its
            // mh number.
            m_entries.append(e);
        }
        m_keepStored = !whole;
    } catch (...) {
        // Drops the entries read before the failure, so that no half table is used, and keeps the
        // stored section.
        m_entries.clear();
        m_keepStored = true;
        logLoad(QStringLiteral("the table could not be read"));
    }
}

// ---- Program-wide objects and the settings -----------------------------------

cMouseEvent& gMouseEvent() { return gestureObjects()->table; }
cCallByName& gEventLeftRight() { return gestureObjects()->leftRight; }
cCallByName& gEventRightLeft() { return gestureObjects()->rightLeft; }
void resetGestureObjects() { gestureObjects().reset(); }

void SetRockerCommand(bool leftRight, int32_t number, const QString& stored)
{
    GestureObjects& o = *gestureObjects();
    cCallByName& rocker = leftRight ? o.leftRight : o.rightLeft;
    bool& keep = leftRight ? o.keepLeftRight : o.keepRightLeft;
    rocker.SetCommandType(cCallByName::kBuiltin);
    // The stored text is a bare number: "1,3" (a plug-in command, which a
    // rocker cannot hold) is not built-in command 1.
    const QString text = stored.isNull() ? QString::number(number) : stored.trimmed();
    // The text only decides whether the value is accepted; the command that gets set is the number
    // argument. A stored text that is empty but not null is no number and is refused.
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

// Takes the number without a range check, unlike SetRockerCommand, so the caller must pass a valid
// one. Clearing the keep flag lets rockerCommandIndex report the choice again.
void RockerChosen(bool leftRight, int32_t number)
{
    GestureObjects& o = *gestureObjects();
    cCallByName& rocker = leftRight ? o.leftRight : o.rightLeft;
    rocker.SetCommandType(cCallByName::kBuiltin);
    rocker.SetCmdIdx_mnucmd(number);
    (leftRight ? o.keepLeftRight : o.keepRightLeft) = false;
}

// The callbacks capture no object and fetch the shared set at each call, so they go on working
// after resetGestureObjects.
void ConnectGestureSettings()
{
    SettingsServices& s = settingsServices();
    s.setRockerCommand = [](RockerGesture g, int32_t number) {
        const bool leftRight = g == RockerGesture::LeftRight;
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        // Reads the raw text again because the number alone cannot show that the key held more
        // than a number. The number is the default, so a missing key passes the check.
        const QString stored = ini.ReadKey(QStringLiteral("MouseEvent"),
                                           leftRight ? QStringLiteral("Event_LeftRight") : QStringLiteral("Event_RightLeft"),
                                           QString::number(number));
        SetRockerCommand(leftRight, number, stored);
    };
    s.rockerCommandIndex = [](RockerGesture g) -> std::optional<int32_t> {
        GestureObjects& o = *gestureObjects();
        const bool lr = g == RockerGesture::LeftRight;
        // No value tells the save that this rocker's stored key is to stay as it is.
        if (lr ? o.keepLeftRight : o.keepRightLeft)
            return std::nullopt;
        return (lr ? o.leftRight : o.rightLeft).GetCmdIdx_mnucmd();
    };
    s.saveMouseGestures = [](const QString& iniPath) { return gMouseEvent().Save(iniPath); };
}

void LoadGestureTable(const QString& iniPath)
{
    ConnectGestureSettings();
    gMouseEvent().Load(iniPath);
}
