// The page interface of the options dialog: what the frame calls on each of
// its pages. The frame shows and hides pages, makes them its children and
// places them; everything else a page does is its own.
#pragma once

class QWidget;

class IOptionForm {
public:
    virtual ~IOptionForm() = default;
    // Shows or hides the page; a page with two panels first shows panel
    // iTab (1) or panel 0 (any other value) when it is shown.
    virtual void ShowWindow(bool bShow, int iTab) = 0;
    // Makes the page a child window of hParent.
    virtual void SetSite(QWidget* hParent) = 0;
    // Moves and sizes the page in one call (pixels of the parent's client
    // area); repaints when bRepaint is not 0.
    virtual void Move2(int x, int y, int width, int height, int bRepaint) = 0;
    // The page's window.
    virtual QWidget* PageWindow() = 0;
};
