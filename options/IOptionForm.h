// The page interface of the options dialog: what the frame calls on each of
// its pages. The frame shows and hides pages, makes them its children and
// places them; everything else a page does is its own. The operations the
// frame never calls have their one behaviour here, so every page has them.
#pragma once

class QString;
class QWidget;

class IOptionForm {
public:
    virtual ~IOptionForm() = default;
    // Shows or hides the page; a page with two panels first shows panel
    // iTab (1) or panel 0 (any other value) when it is shown.
    virtual void ShowWindow(bool bShow, int iTab) = 0;
    // A page reads its settings when it is made and writes them from its
    // own buttons: these four do nothing.
    virtual void LoadSettingFromFile(const QString& vFile);
    virtual void LoadSetting();
    virtual void IniControl();
    virtual void ApplyChange();
    // Sizes the page without moving it (pixels).
    virtual void ResizeForm(int width, int height);
    // Moves the page without sizing it (pixels of the parent's client area).
    virtual void MoveForm(int x, int y);
    // Moves and sizes the page in one call (pixels of the parent's client
    // area); repaints when bRepaint is not 0.
    virtual void Move2(int x, int y, int width, int height, int bRepaint) = 0;
    // Makes the page a child window of hParent.
    virtual void SetSite(QWidget* hParent) = 0;
    // Does nothing: the frame closes its pages itself.
    virtual void CloseForm();
    // The page's window.
    virtual QWidget* PageWindow() = 0;
};
