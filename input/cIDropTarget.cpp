#include "input/cIDropTarget.h"

#include "input/DragGlobals.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"

namespace {
frmBrowser* dropActivePage()
{
    const MainGlobals& m = mainGlobals();
    if (m.gActivePage < 1 || m.gActivePage > kMaxPages || !m.gPages[size_t(m.gActivePage)])
        return nullptr;
    return m.gPages[size_t(m.gActivePage)]->webForm;
}
} // namespace

void cIDropTarget::DragEnter(const dataobject::DataObject& data, int keyState, QPoint pt, int& effect)
{
    if (m_o_pDropTarget)
        m_o_pDropTarget->DragEnter(data, keyState, pt, effect);
    m_accepted = false;
    m_reader = std::make_unique<DataObjectWB>();
    m_reader->AttachDataObject(&data);
    if (frmBrowser* page = dropActivePage())
        page->OLEDrag_OLEDragEnter(*m_reader, keyState, pt.x(), pt.y(), effect);
}

void cIDropTarget::DragOver(int keyState, QPoint pt, int& effect)
{
    const int allowed = effect;
    if (m_o_pDropTarget)
        m_o_pDropTarget->DragOver(keyState, pt, effect);
    m_accepted = effect != 0;
    if (!m_accepted) {
        effect = allowed;
        if (frmBrowser* page = dropActivePage(); page && m_reader)
            page->OLEDrag_OLEDragOver(*m_reader, keyState, pt.x(), pt.y(), effect);
    }
}

// A drag that left the page (dropped elsewhere or cancelled) is no longer
// under way inside it: the rocker gestures are free again.
void cIDropTarget::DragLeave()
{
    dragGlobals().gSelfDrag.SelfDraging = false;
    if (m_o_pDropTarget)
        m_o_pDropTarget->DragLeave();
    m_reader.reset();
}

// The drop ends the drag. Only the flag goes: the rest of the record stays
// for the drag action, which runs once the drop has returned.
void cIDropTarget::Drop(const dataobject::DataObject& data, int keyState, QPoint pt, int& effect)
{
    struct DragEnds {
        ~DragEnds() { dragGlobals().gSelfDrag.SelfDraging = false; }
    } ends;
    // The engine answers a move with the answer it had last sent, which on a
    // busy machine is the one for the point before (its answer to the drag
    // entering is never waited for). Asked once more at the drop's point, its
    // answer is for that point: a quick drop into a field goes into it, and
    // one just beside a field runs the drag action.
    if (m_o_pDropTarget) {
        int again = effect;
        m_o_pDropTarget->DragOver(keyState, pt, again);
        m_accepted = again != 0;
    }
    if (m_accepted) {
        if (m_o_pDropTarget)
            m_o_pDropTarget->Drop(data, keyState, pt, effect);
        return;
    }
    if (!m_reader)
        return;
    m_reader->AttachDataObject(&data);
    if (frmBrowser* page = dropActivePage())
        page->OLEDrag_OLEDragDrop(*m_reader, keyState, pt.x(), pt.y(), effect);
}
