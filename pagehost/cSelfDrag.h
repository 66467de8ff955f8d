// The record of a drag that started inside a page of the program: what was
// dragged, from which page and from where. One program-wide instance
// (gSelfDrag); the page's drag handlers fill it, the drag actions read it.
#pragma once
#include <QString>

class cSelfDrag {
public:
    cSelfDrag() { Reset(); }

    bool SelfDraging = false;
    int DragFormIndex = -1;  // slot in gPages of the page the drag started in
    QString SrcType;         // "img", "text" or "url"
    QString SrcStr;          // dragged text, link or picture address
    QString SrcFilePath;     // the dropped picture's file
    QString SrcHtmlText;     // the HTML fragment of the drag
    QString SelRange;        // the page's selected text when the drag entered
    int dragX = 0;
    int dragY = 0;

    // Empties the record; SrcHtmlText and the start point stay.
    void Reset()
    {
        SelfDraging = false;
        DragFormIndex = -1;
        SrcType.clear();
        SrcStr.clear();
        SrcFilePath.clear();
    }
};
