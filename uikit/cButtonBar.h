// A row of owner-drawn buttons of equal size (cButton), used as the page tab
// strip and as small one-button bars beside it. The strip keeps the buttons,
// their order on screen and their positions, hit-tests the pointer, tracks the
// pressed and the hot button and passes every mouse action on to its owner as
// a signal that names the button under the pointer. What a click does to
// pages is the owner's business.
//
// The strip is exactly as wide as all its buttons together and as high as one
// button; it never scrolls or clips. Buttons draw onto the strip's own
// surface (a window device context) and a paint only copies that surface.
// A drawing after a quiet spell is painted at once; drawings that follow one
// another closely (sixty pages setting their titles and icons) are gathered
// and painted together at most once per kStripPaintIntervalMs: in a window
// that also shows pages each paint composes the whole window anew.
//
// Each screen position has a tooltip slot whose rectangle is the hit
// rectangle of the button standing there and whose text is that button's tip
// text wrapped by splitb. The tab skin (tabs.ini with the left, centre and
// right bitmaps of the normal and the active tab) is loaded by LoadSkin and
// handed to every button.
#pragma once
#include "uikit/cButton.h"
#include "platform/comctl_tooltip.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QTimer;

constexpr int kStripPaintIntervalMs = 50;
// How long a drawing on the strip waits for its paint, given the time since
// the strip last painted (negative: it never painted).
int StripPaintDelay(qint64 sinceLastPaintMs);

class cButtonBar : public QWidget {
    Q_OBJECT
public:
    explicit cButtonBar(QWidget* parent = nullptr);
    ~cButtonBar() override;

    // The live collection of buttons, in insertion order (not screen order).
    const QList<cButtonRef>& Buttons() const { return m_buttons; }
    long count() const { return long(m_buttons.size()); }
    // Inserts a new button at screen position sIndex; a position outside
    // 1..count+1 appends it and writes count+1 back. Null before IniMe. A key
    // the collection already holds throws AppError 457 and changes nothing.
    cButtonRef Add(const QString& nCaption, long nStyle, long nTagL, const QString& sKey, long& sIndex);
    // Removes the button at a collection position (1-based) or with a key;
    // one the collection does not hold does nothing.
    void Remove(long position);
    void Remove(const QString& key);
    void RemoveByIndex(long vntIndex);
    void Clear();
    void SwitchButton(long index1, long index2);
    void MoveButton(long nFromIndex, long nToIndex);
    long SelectButton(long nFromIndex, long nToIndex);
    void IniMe();
    bool Initialised() const { return m_initialised; }
    static QString splitb(const QString& text);
    void ActiveTip(long nActive);
    bool InMe(int x, int y) const;
    cButtonRef Hittest(int x, int y) const;
    void Refresh();
    void CheckRadioButton(long nIndex);
    bool AutoRaidoCheck() const { return m_AutoRaidoCheck; }
    void setAutoRaidoCheck(bool on) { m_AutoRaidoCheck = on; }
    // Starts a drag of the strip itself, shown with the drag cursor; a drop
    // on the strip raises DragDrop.
    void DragBegin();
    bool Dragging() const { return m_dragging; }
    QCursor DragIcon() const { return m_dragIcon; }
    void setDragIcon(const QCursor& cursor) { m_dragIcon = cursor; }
    long ButtonWidth() const { return m_ButtonWidth; }
    void setButtonWidth(long w);
    long ButtonHeight() const { return m_ButtonHeight; }
    void setButtonHeight(long h);
    bool UseSkin() const { return m_UseSkin; }
    void setUseSkin(bool on) { m_UseSkin = on; }
    long LoadSkin(const QString& sPath);
    long RefreshSkin();
    long RefreshCloseSkin();
    cButtonRef GetButtonByIndex(long lIndex) const;

    // Called by the buttons when their tip text changes.
    void UpdateButtonTip(long id, const QString& text);

    // The strip's drawing surface (what the window shows).
    gdi::HDC StripDC() const { return m_dc.get(); }
    QImage StripImage() const;
    // Tooltip slots, for the owner and for checks.
    bool TipWindowExists() const { return m_tipWindow; }
    bool TipsActive() const { return m_tipsActive; }
    QList<long> TipToolIds() const { return m_tips.keys(); }
    QString TipToolText(long id) const;
    gdi::Rect TipToolRect(long id) const;
    // The tip text shown for a point of the strip (empty when none).
    QString TipTextAt(const QPoint& pos) const;

    struct SkinSet {
        gdi::HBITMAP left, centre, right;
        long lw = 0, rw = 0, tp = 0, bp = 0;
        bool complete() const { return left && centre && right; }
    };
    const SkinSet& NormalSkin() const { return m_skinNormal; }
    const SkinSet& ActiveSkin() const { return m_skinActive; }

signals:
    // Button: 1 left, 2 right, 4 middle (for MouseMove the mask of the held
    // buttons); Shift: 1 Shift, 2 Ctrl, 4 Alt; X, Y in strip pixels; the
    // button under the point or null.
    void MouseDown(int Button, int Shift, int X, int Y, cButton* button);
    void MouseUp(int Button, int Shift, int X, int Y, cButton* button);
    void MouseMove(int Button, int Shift, int X, int Y, cButton* button);
    void DblClick(int X, int Y);
    void DragDrop(int X, int Y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnMouseDown(int Button, int Shift, int x, int y);
    void OnMouseMove(int Button, int Shift, int x, int y);
    void OnMouseUp(int Button, int Shift, int x, int y);
    void OnDragDrop(const QPoint& globalPos);
    void EndDrag();
    bool IsOverStrip(int x, int y) const;
    void RelayoutButtons();
    void StripDrawn(const QRect& area);
    void PaintPending();
    void FitStripToButtons();
    void ClearStrip();
    void HandSkinTo(cButton& button);
    // The skin of one state at the strip's button size, made again when the
    // size or the screen ratio changed since `made` was made.
    cTabSkinFaceRef SkinFaceFor(const SkinSet& set, cTabSkinFaceRef& made);
    void ReadSkinSet(const QString& sPath, const QString& section, SkinSet& set);
    qsizetype FindKey(const QString& key) const;

    // Tooltip slots.
    void CreateTipWindow();
    void AddTipTool(long id, const QString& text, const gdi::Rect& rect);
    void DeleteTipTool(long id);
    void SetTipToolRect(long id, const gdi::Rect& rect);
    void RefreshAllTips();
    void RefreshAllTipRects();

    std::unique_ptr<gdi::DeviceContext> m_dc;
    QRegion m_pendingPaint;
    QTimer* m_paintTimer = nullptr;
    QElapsedTimer m_lastPaint;
    bool m_initialised = false;
    QList<cButtonRef> m_buttons;
    QStringList m_keys;  // parallel to m_buttons; empty for no key
    long m_ButtonWidth = 80;
    long m_ButtonHeight = 22;
    int m_stripWidth = 0, m_stripHeight = 0;
    bool m_AutoRaidoCheck = false;
    bool m_UseSkin = false;
    cButtonRef m_pressed, m_hot;
    bool m_dragging = false;
    QCursor m_dragIcon{Qt::DragMoveCursor};

    struct TipTool {
        QString text;
        gdi::Rect rect;
    };
    bool m_tipWindow = false;
    bool m_tipsActive = true;
    QMap<long, TipTool> m_tips;
    // The balloon that shows the tip of the slot under the pointer, and
    // that slot (0: none).
    QPointer<ToolTipControl> m_balloon;
    long m_balloonSlot = 0;
    // Points the balloon at the slot under `pos` (strip pixels).
    void followPointer(const QPoint& pos);

    SkinSet m_skinNormal, m_skinActive;
    cTabSkinFaceRef m_skinFaceNormal, m_skinFaceActive;
};
