// One drag-action slot: the action (0..11) run for one kind of dragged thing
// (link, picture, text) dragged in one direction, and the search engine of
// the search action. Execute runs the action on the program-wide drag record
// gSelfDrag.
#pragma once
#include "app/SettingsServices.h"

#include <QString>
#include <QWidget>

class cDragDropEvent : public DragActionSetting {
public:
    cDragDropEvent();

    const int32_t SpIndex_SaveAuto = 5;
    const int32_t SpIndex_Save = 6;
    const int32_t SpIndex_HightLight = 9;
    const int32_t SpIndex_ShowMenu = 11;
    const int32_t SpIndex_Replace_ = 10;

    int32_t DragType = 0; // 0 link, 1 picture, 2 text

    int32_t InsideIndex() const override { return m_insideIndex; }
    void SetInsideIndex(int32_t value) override;
    int32_t ReplaceItemIndex() const override { return m_replaceItemIndex; }
    void SetReplaceItemIndex(int32_t value) override;
    int32_t SpIndex_Replace() const override { return SpIndex_Replace_; }

    // The text of the slot's action ("搜索->" and the engine's title for a
    // search with a known engine).
    QString EventText() const;
    // The text of an action; outside 0..11 that of action 0.
    static QString GetEventText(int index);

    // Runs the slot's action. lPageIndex: tab position of the page the drag
    // started in, or -1.
    void Execute(int lPageIndex);
    void Execute2(int index, int lPageIndex);

    // Shows the action menu at the cursor and returns the chosen command id
    // (0 when dismissed). nFull: the options page's menu.
    int PopMenu(QWidget* hWndParent, bool nFull);
    // The full menu; the choice is stored in the slot.
    void PopMenuInSetup(QWidget* hWndParent);

private:
    bool AllowBrowserOpen(const QString& address);
    // Saves the dragged text or picture, automatically or through the save
    // dialog (ask).
    void SaveDrop(bool ask);
    void AutoSaveText(const QString& text);
    void AutoSaveImage(const QString& file);
    void SaveImageAs(const QString& file);
    void SaveTextAs(const QString& text);
    void ShowActionMenu();

    int32_t m_insideIndex = 0;
    int32_t m_replaceItemIndex = 0;
};
