// The gesture table: mouse gestures of up to three strokes (0 none, 1 right,
// 2 up, 3 left, 4 down), each bound to a command. Stored in section
// MouseHand of tarnwick.ini: MouseHandCount and mh1, mh2 ... each as the
// key digits, a comma and the command's stored form ("130,0,1": right then
// left runs built-in command 1).
#pragma once
#include "input/cCallByName.h"
#include "platform/SaveResult.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

using GestureDirections = std::array<uint8_t, 3>;

struct GestureEntry {
    uint8_t Dir0 = 0;
    uint8_t Dir1 = 0;
    uint8_t Dir2 = 0;
    QString Key;
    QString Description;
    std::shared_ptr<cCallByName> Command;
};

class cMouseEvent {
public:
    int32_t GetHandCount() const { return int32_t(m_entries.size()); }
    void AddHand();
    bool RemoveHand(int32_t index);
    bool GetHand(int32_t index, GestureDirections& buffer) const;
    QString GetDescription(int32_t index) const;
    // description, the three arrows, the command's number (left as it was
    // for a command of no kind), the command's text.
    bool GetInfo_ByIndex(int32_t index, QString& description, QString& arrows, int32_t& insideNumber,
                         QString& commandText) const;
    std::shared_ptr<cCallByName> GetCallObject_ByIndex(int32_t index) const;
    // The command of the first entry with the key of these directions.
    std::shared_ptr<cCallByName> GetCallObject_ByKey2(const GestureDirections& dirs) const;
    // New directions for an entry; false (nothing changed) when another
    // entry already has them.
    bool ChangeHand_ByIndex(int32_t index, const GestureDirections& dirs);
    // Writes section MouseHand anew, in one replacement of the file.
    SaveResult Save(const QString& file);
    // Reads the table as stored: a missing mhN is no gesture with built-in
    // command 0, a command of another kind or number loads as it stands
    // (it does nothing, and is logged once here). A count that is no number,
    // a file that cannot be read or a read that fails give an empty table
    // and keep the stored section.
    void Load(const QString& file);

    // The user changed the table (the options page): the next save writes
    // it whole.
    void MarkEdited() { m_keepStored = false; }
    // True until the stored table has been read whole (Load), unless the
    // user has changed the table: saves then leave the section as it is.
    bool KeepsStored() const { return m_keepStored; }

    // "1" right, "2" up ... as arrows; 0 and unknown directions give "".
    static QString DirectionArrows(int direction);
    static QString KeyOf(const GestureDirections& dirs);
    static QString DescriptionOf(const GestureDirections& dirs);

private:
    int32_t FindHandByKey(const QString& key) const;
    bool valid(int32_t index) const { return index >= 1 && index <= GetHandCount(); }

    QList<GestureEntry> m_entries;
    bool m_keepStored = true;
};

// The program-wide gesture table and rocker commands, made on first use.
cMouseEvent& gMouseEvent();
cCallByName& gEventLeftRight();
cCallByName& gEventRightLeft();
// Forgets the table and the rockers (tests).
void resetGestureObjects();

// Connects the table and the rockers to the settings load and save:
// [MouseEvent] Event_LeftRight and Event_RightLeft, [MouseHand].
void ConnectGestureSettings();
// Main's step: the gesture table from tarnwick.ini.
void LoadGestureTable(const QString& iniPath);
// A rocker bound to the built-in command of that number (0..14), as read
// from its stored text; another number, or a stored text that is no bare
// number, leaves the rocker without a command, is logged, and keeps the
// stored key until the user picks a command.
void SetRockerCommand(bool leftRight, int32_t number, const QString& stored = QString());
// The user picked a rocker's command (the options page).
void RockerChosen(bool leftRight, int32_t number);
