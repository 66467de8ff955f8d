// One toolbar button's place and visibility in the user's arrangement of the
// main and small toolbars, and the operations on a list of them (sort by
// position, sort by default position, reset) with the text a record is
// stored under in tarnwick.ini.
#pragma once
#include <QString>
#include <memory>
#include <vector>

class cButtonPosInfo;
// A toolbar's list; the records are shared by the toolbar and the
// customising dialog.
using cButtonPosList = std::vector<std::shared_ptr<cButtonPosInfo>>;

class cButtonPosInfo {
public:
    QString Description;
    qint32 id = 0;
    qint32 Pos = 0;
    bool vis = false;
    qint32 o_Pos = 0;

    // From a stored value: v >= 0 is shown at v, v < 0 hidden at -v - 1.
    // o_Pos is left as the caller set it.
    void IniMe(const QString& vDesc, qint32 vId, qint32 vPos);
    // The stored form: "Pos" when shown, "-(Pos + 1)" when hidden.
    QString GetSavePos() const;

    // Stable sort by Pos, then Pos renumbered 0, 1, 2 ...
    static void SortByPos(cButtonPosList& vObj);
    // Stable sort by o_Pos, then o_Pos renumbered 0, 1, 2 ...
    static void SortByOOPos(cButtonPosList& vObj);
    // Default arrangement: creation order, every button shown.
    static void SetToDefault(cButtonPosList& vObj);
};
