// Drop targets of the browser control. The control's own target is the
// engine's handling of drags over the page (text into a field, a page's own
// drop handlers). A host that wants drags may answer the control's question
// for a drop target with one of its own that wraps the control's target
// (WebBrowserHost::GetDropTarget); the control then hands every drag over the
// page to it. Points are screen coordinates; effects are DROPEFFECT_* bits.
#pragma once
#include "platform/dataobject.h"

#include <QPoint>
#include <memory>

namespace webctl {

class IDropTarget {
public:
    virtual ~IDropTarget() = default;
    virtual void DragEnter(const dataobject::DataObject& data, int keyState, QPoint pt, int& effect) = 0;
    virtual void DragOver(int keyState, QPoint pt, int& effect) = 0;
    virtual void DragLeave() = 0;
    virtual void Drop(const dataobject::DataObject& data, int keyState, QPoint pt, int& effect) = 0;
};

// The control's own target (the engine's handling of the page's drags).
std::shared_ptr<IDropTarget> makeEngineDropTarget();

} // namespace webctl
