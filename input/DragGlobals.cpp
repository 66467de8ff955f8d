/*
 * Owns the drag objects and fills them at start-up. The holder makes an empty DragGlobals on first
 * use; CreateDragActionObjects then adds the slots and menus and registers a callback in
 * settingsServices. That callback and other callers reach the slots through DragEvent, which
 * yields null until they exist.
 */
#include "input/DragGlobals.h"

#include "uikit/cPopMenu.h"

// Defined here, where cPopMenu is a complete type: the unique_ptr members need that to delete the
// menus, and the header only declares the class.
DragGlobals::DragGlobals() = default;
DragGlobals::~DragGlobals() = default;

namespace {
std::unique_ptr<DragGlobals>& dragHolder()
{
    static std::unique_ptr<DragGlobals> g = std::make_unique<DragGlobals>();
    return g;
}
} // namespace

DragGlobals& dragGlobals() { return *dragHolder(); }

void resetDragGlobals()
{
    // The old object is destroyed here, so references from dragGlobals() and pointers from
    // DragEvent must not be kept across a reset.
    dragHolder() = std::make_unique<DragGlobals>();
    settingsServices().dragAction = nullptr;
}

void CreateDragActionObjects()
{
    DragGlobals& g = dragGlobals();
    for (int i = 0; i < 4; ++i) {
        g.gDragLinkEvents[size_t(i)] = std::make_unique<cDragDropEvent>();
        g.gDragLinkEvents[size_t(i)]->DragType = 0;
        g.gDragTextEvents[size_t(i)] = std::make_unique<cDragDropEvent>();
        g.gDragTextEvents[size_t(i)]->DragType = 2;
        g.gDragImageEvents[size_t(i)] = std::make_unique<cDragDropEvent>();
        g.gDragImageEvents[size_t(i)]->DragType = 1;
    }
    g.gDragSearchMenu = std::make_unique<cPopMenu>();
    g.gDragSearchMenu->Create(0);
    g.gDragActionMenu = std::make_unique<cPopMenu>();
    g.gDragActionMenu->Create(0);
    const cDragDropEvent& any = *g.gDragLinkEvents[0];
    // Entries are added in action order, so position and action number agree, which PopMenu needs
    // to set marks. The id is 100 + action: id 105 stands for action 5.
    for (int action = 0; action < any.SpIndex_Replace_; ++action)
        g.gDragActionMenu->Add(cDragDropEvent::GetEventText(action), MF_STRING, quintptr(100 + action));
    // The search sub-menu belongs to the action menu from here on.
    g.gDragSearchMenu->NODestroy = true;
    // With MF_POPUP the last argument is the sub-menu's handle instead of an id, so the search
    // menu must have been created before.
    g.gDragActionMenu->Add(cDragDropEvent::GetEventText(any.SpIndex_Replace_), MF_POPUP,
                           quintptr(g.gDragSearchMenu->hwnd()));
    g.gDragActionMenu->Add(QString(), MF_SEPARATOR, 0);
    g.gDragActionMenu->Add(cDragDropEvent::GetEventText(any.SpIndex_ShowMenu), MF_STRING, 300);

    // The slot is looked up at each call and not captured, so slots made by a later
    // CreateDragActionObjects are found too.
    settingsServices().dragAction = [](DragKind kind, int direction) -> DragActionSetting* {
        switch (kind) {
        case DragKind::Image: return DragEvent(1, direction);
        case DragKind::Link: return DragEvent(0, direction);
        case DragKind::Text: return DragEvent(2, direction);
        }
        return nullptr;
    };
}

cDragDropEvent* DragEvent(int dragType, int direction)
{
    if (direction < 0 || direction > 3)
        return nullptr;
    DragGlobals& g = dragGlobals();
    switch (dragType) {
    case 0: return g.gDragLinkEvents[size_t(direction)].get();
    case 1: return g.gDragImageEvents[size_t(direction)].get();
    case 2: return g.gDragTextEvents[size_t(direction)].get();
    default: return nullptr;
    }
}
