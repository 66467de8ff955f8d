#include "platform/webctl_DropTarget.h"

#include "platform/hook.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QDropEvent>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace webctl {

namespace {

int effectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return dataobject::DROPEFFECT_COPY;
    case Qt::MoveAction: return dataobject::DROPEFFECT_MOVE;
    case Qt::LinkAction: return dataobject::DROPEFFECT_LINK;
    default: return dataobject::DROPEFFECT_NONE;
    }
}

Qt::DropAction actionOf(int effect, Qt::DropActions possible)
{
    for (const auto& [bit, action] : {std::pair{dataobject::DROPEFFECT_COPY, Qt::CopyAction},
                                      std::pair{dataobject::DROPEFFECT_MOVE, Qt::MoveAction},
                                      std::pair{dataobject::DROPEFFECT_LINK, Qt::LinkAction}}) {
        if ((effect & bit) && (possible & action))
            return action;
    }
    return Qt::IgnoreAction;
}

// The address of the page a drag came from, when it came from a control of
// this program.
QString sourcePageAddress(QObject* source)
{
    for (QObject* o = source; o; o = o->parent()) {
        if (auto* control = qobject_cast<WebBrowserControl*>(o))
            return control->LocationURL();
    }
    return QString();
}

} // namespace

// The engine's own handling, fed the Qt event of the moment: the effect it
// answers is the drop action it accepted, none when it refused.
class EngineDropTarget : public IDropTarget {
public:
    QObject* widget = nullptr;
    QDropEvent* event = nullptr; // DragEnter, DragMove and Drop
    QEvent* leave = nullptr;
    bool delivered = false;

    void DragEnter(const dataobject::DataObject&, int, QPoint, int& effect) override { effect = deliver(); }
    void DragOver(int, QPoint, int& effect) override
    {
        // Asked again at the drop: a move to the drop's point, not the drop
        // (which the engine has then not seen).
        if (widget && event && event->type() == QEvent::Drop) {
            QDragMoveEvent move(event->position().toPoint(), event->possibleActions(), event->mimeData(),
                                event->buttons(), event->modifiers());
            effect = send(&move);
            return;
        }
        effect = deliver();
    }
    void DragLeave() override
    {
        if (!widget)
            return;
        QDragLeaveEvent own;
        widget->event(leave ? leave : &own);
    }
    void Drop(const dataobject::DataObject&, int, QPoint, int& effect) override { effect = deliver(); }

private:
    int deliver()
    {
        if (!widget || !event)
            return dataobject::DROPEFFECT_NONE;
        delivered = true;
        return send(event);
    }
    int send(QDropEvent* e)
    {
        e->setAccepted(false);
        widget->event(e);
        return e->isAccepted() ? effectOf(e->dropAction()) : dataobject::DROPEFFECT_NONE;
    }
};

std::shared_ptr<IDropTarget> makeEngineDropTarget() { return std::make_shared<EngineDropTarget>(); }

bool WebBrowserControl::handleDragEvent(QObject* widget, QEvent* event)
{
    if (!m_dropTarget || !m_engineTarget)
        return false;
    // The target may go with the control while it runs.
    const std::shared_ptr<IDropTarget> target = m_dropTarget;
    const auto engine = std::static_pointer_cast<EngineDropTarget>(m_engineTarget);
    engine->widget = widget;
    engine->event = nullptr;
    engine->leave = nullptr;
    if (event->type() == QEvent::DragLeave) {
        engine->leave = event;
        target->DragLeave();
        engine->leave = nullptr;
        return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QPoint pt = drop->position().toPoint() + QPoint();
    const QPoint screen = static_cast<QWidget*>(widget)->mapToGlobal(pt);
    const int keyState = int(hook::MouseStateBits(drop->buttons(), drop->modifiers()));
    engine->event = drop;
    switch (event->type()) {
    case QEvent::DragEnter: {
        m_dragData = dataobject::DataObject(drop->mimeData(), sourcePageAddress(drop->source()), drop->source() != nullptr);
        m_dragEffects = dataobject::EffectsFromActions(int(drop->possibleActions()), m_dragData);
        int effect = m_dragEffects;
        target->DragEnter(m_dragData, keyState, screen, effect);
        // The drag stays with the page so that its moves and drop come here;
        // the moves decide what the cursor offers.
        drop->setDropAction(actionOf(m_dragEffects, drop->possibleActions()));
        drop->accept();
        break;
    }
    case QEvent::DragMove: {
        int effect = m_dragEffects;
        target->DragOver(keyState, screen, effect);
        const Qt::DropAction action = actionOf(effect, drop->possibleActions());
        drop->setDropAction(action);
        drop->setAccepted(action != Qt::IgnoreAction);
        break;
    }
    case QEvent::Drop: {
        m_dragData = dataobject::DataObject(drop->mimeData(), sourcePageAddress(drop->source()), drop->source() != nullptr);
        int effect = m_dragEffects;
        engine->delivered = false;
        target->Drop(m_dragData, keyState, screen, effect);
        // A drop the engine did not see ends its drag all the same.
        if (!engine->delivered) {
            QDragLeaveEvent leave;
            widget->event(&leave);
        }
        const Qt::DropAction action = actionOf(effect, drop->possibleActions());
        drop->setDropAction(action);
        drop->setAccepted(action != Qt::IgnoreAction);
        break;
    }
    default:
        break;
    }
    engine->event = nullptr;
    return true;
}

} // namespace webctl
