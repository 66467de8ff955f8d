/*
 * Shows the drag-action slots as a grid of read-only boxes, indexed by drag type and direction.
 * Two tables lay out the grid, and the same pair of numbers finds the box, its button and the slot
 * that DragEvent() returns. A button opens the slot's own menu, after which the box is refreshed
 * from the slot. The folder boxes and the check box write to AppGlobals through their change
 * signals, so text set by loading, browsing or dropping takes the same path as typing. The event
 * filter lets the user drop a folder on either path box.
 */
#include "options/frmOption_DragDrop.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "app/mUrlCache.h"
#include "input/DragGlobals.h"
#include "platform/dataobject.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The kinds in the order of the page's frames, with their names.
struct KindInfo {
    // First index into m_boxes and m_buttons, and the type passed to DragEvent(). It is not the
    // position on screen.
    int dragType;
    const char16_t* caption;
    const char* boxName;
    const char* buttonName;
    const char* frameName;
};
// The frames appear as link, text, picture, but their types are 0, 2, 1. Reordering the rows moves
// the frames without changing which slot each one edits.
constexpr KindInfo kKinds[] = {
    {0, u"链接", "txtDragDropLink", "cmdDragDropLink", "pctUrl"},
    {2, u"文本", "txtDragDropText", "cmdDragDropText", "pctText"},
    {1, u"图像", "txtDragDropImage", "cmdDragDropImage", "pctImg"},
};
// Where each direction's box stands in a frame: label, row, column.
struct Place {
    // Second index into the arrays and the suffix of the object names.
    int direction;
    const char16_t* label;
    int row;
    int column;
};
// Up and down fill the left half of a frame, left and right the right half. The numbers do not
// follow the layout: up is 1, yet it stands first.
constexpr Place kPlaces[] = {
    {1, u"向上", 0, 0},
    {3, u"向下", 1, 0},
    {2, u"向左", 0, 1},
    {0, u"向右", 1, 1},
};
} // namespace

frmOption_DragDrop::frmOption_DragDrop()
{
    setObjectName(QStringLiteral("frmOption_DragDrop"));
    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    for (const KindInfo& kind : kKinds) {
        QWidget* frame = CaptionBox(QString::fromUtf16(kind.caption), QLatin1String(kind.frameName));
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(8, fontMetrics().height() + 2, 8, 8);
        for (const Place& place : kPlaces) {
            auto* box = new QLineEdit;
            // The text kind with direction 3 gives txtDragDropText_3.
            box->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(kind.boxName)).arg(place.direction));
            // The action is chosen from the slot's menu and cannot be typed.
            box->setReadOnly(true);
            // A small drop-down button with a down-pointing triangle.
            auto* button = Button(kind.buttonName, QStringLiteral("▼"));
            // Four buttons in a frame are built from one base name; the suffix tells them apart.
            button->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(kind.buttonName)).arg(place.direction));
            button->setFixedWidth(button->sizeHint().height());
            // Together the tables cover types 0 to 2 and directions 0 to 3, so all twelve entries
            // are filled. Form_Load() uses them without a null check and depends on this.
            m_boxes[size_t(kind.dragType)][size_t(place.direction)] = box;
            m_buttons[size_t(kind.dragType)][size_t(place.direction)] = button;
            // Each place takes three grid columns: label, box and button. Table column 0 becomes
            // grid columns 0 to 2, and table column 1 becomes 3 to 5.
            const int column = place.column * 3;
            grid->addWidget(new QLabel(QString::fromUtf16(place.label)), place.row, column);
            grid->addWidget(box, place.row, column + 1);
            grid->addWidget(button, place.row, column + 2);
            const int type = kind.dragType;
            const int direction = place.direction;
            connect(button, &QPushButton::clicked, this, [this, type, direction] { cmdDragDrop_Click(type, direction); });
        }
        layout->addWidget(frame);
    }

    txtDragDropImageSavePath = LineEdit("txtDragDropImageSavePath");
    txtDragDropTextSavePath = LineEdit("txtDragDropTextSavePath");
    cmdDragDropImageBrowse = Button("cmdDragDropImageBrowse", QStringLiteral("..."));
    cmdDragDropTextBrowse = Button("cmdDragDropTextBrowse", QStringLiteral("..."));
    auto* folders = new QGridLayout;
    auto* Label2 = new QLabel(QStringLiteral("图像自动保存路经"));
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* Label35 = new QLabel(QStringLiteral("文本自动保存路径"));
    Label35->setObjectName(QStringLiteral("Label35"));
    folders->addWidget(Label2, 0, 0);
    folders->addWidget(txtDragDropImageSavePath, 0, 1);
    folders->addWidget(cmdDragDropImageBrowse, 0, 2);
    folders->addWidget(Label35, 1, 0);
    folders->addWidget(txtDragDropTextSavePath, 1, 1);
    folders->addWidget(cmdDragDropTextBrowse, 1, 2);
    layout->addLayout(folders);
    chkDragLink = CheckBox(QStringLiteral("chkDragLink"), QStringLiteral("开启拖拽(在新窗口中生效)"));
    layout->addWidget(chkDragLink);
    layout->addStretch(1);
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));
    layout->addLayout(ButtonRow(cmdSave, Command1));

    for (QLineEdit* box : {txtDragDropImageSavePath, txtDragDropTextSavePath}) {
        box->setAcceptDrops(true);
        box->installEventFilter(this);
    }
    // These connections exist before Form_Load() runs, so loading writes each folder back to the
    // setting it came from, with the same text.
    connect(txtDragDropImageSavePath, &QLineEdit::textChanged, this,
            [](const QString& text) { appGlobals().gDragDropSaveImageFolder = text; });
    connect(txtDragDropTextSavePath, &QLineEdit::textChanged, this,
            [](const QString& text) { appGlobals().gDragDropSaveTextFolder = text; });
    connect(chkDragLink, &QCheckBox::toggled, this,
            [](bool on) { appGlobals().gEnableDragLink = on ? 1 : 0; });
    connect(cmdDragDropImageBrowse, &QPushButton::clicked, this, &frmOption_DragDrop::cmdDragDropImageBrowse_Click);
    connect(cmdDragDropTextBrowse, &QPushButton::clicked, this, &frmOption_DragDrop::cmdDragDropTextBrowse_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_DragDrop::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_DragDrop::UnloadDialog);

    Form_Load();
}

// Returns null for a pair outside the grid: (2, 3) is the text box for down, while (3, 0) gives
// nullptr.
QLineEdit* frmOption_DragDrop::ActionBox(int dragType, int direction) const
{
    if (dragType < 0 || dragType > 2 || direction < 0 || direction > 3)
        return nullptr;
    return m_boxes[size_t(dragType)][size_t(direction)];
}

void frmOption_DragDrop::Form_Load()
{
    AppGlobals& g = appGlobals();
    txtDragDropImageSavePath->setText(g.gDragDropSaveImageFolder);
    txtDragDropTextSavePath->setText(g.gDragDropSaveTextFolder);
    // Any value other than 0 counts as on and is stored as 1, so -1 becomes 1. The direct
    // assignment is needed because a box that is already checked emits no signal.
    if (g.gEnableDragLink != 0) {
        g.gEnableDragLink = 1;
        chkDragLink->setChecked(true);
    } else {
        chkDragLink->setChecked(false);
    }
    for (int type = 0; type < 3; ++type) {
        for (int direction = 0; direction < 4; ++direction) {
            // Where there is no slot, the box is empty and its button disabled, so the menu cannot
            // be asked for.
            const cDragDropEvent* slot = DragEvent(type, direction);
            m_boxes[size_t(type)][size_t(direction)]->setText(slot ? slot->EventText() : QString());
            m_buttons[size_t(type)][size_t(direction)]->setEnabled(slot != nullptr);
        }
    }
}

void frmOption_DragDrop::cmdDragDrop_Click(int dragType, int direction)
{
    // Called directly, this method can still be given a pair without a slot, so the disabled
    // button alone is not enough.
    cDragDropEvent* slot = DragEvent(dragType, direction);
    if (!slot)
        return;
    slot->PopMenuInSetup(this);
    // The user's choice is saved from now on, whatever the start could read.
    appGlobals().gDragActionsLoaded = true;
    // Read after the menu call has returned, so that the box shows the slot's current action.
    m_boxes[size_t(dragType)][size_t(direction)]->setText(slot->EventText());
}

void frmOption_DragDrop::cmdDragDropImageBrowse_Click()
{
    // The box, and with it the setting, changes only when the call succeeds and yields a folder
    // name.
    QString folder;
    if (BrowseForFolder(folder, QString(), this) && !folder.isEmpty())
        txtDragDropImageSavePath->setText(folder);
}

void frmOption_DragDrop::cmdDragDropTextBrowse_Click()
{
    QString folder;
    if (BrowseForFolder(folder, QString(), this) && !folder.isEmpty())
        txtDragDropTextSavePath->setText(folder);
}

// The edits are already in the program-wide settings, so there is nothing to collect here. If
// storing them fails, the page stays open.
void frmOption_DragDrop::cmdSave_Click()
{
    if (!RunSettingsSave(QStringLiteral("frmOption_DragDrop Save")))
        return;
    ShowSaved();
    UnloadDialog();
}

bool frmOption_DragDrop::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && (box == txtDragDropImageSavePath || box == txtDragDropTextSavePath)) {
        switch (event->type()) {
        // Enter and move events both derive from QDropEvent, so one cast serves for both.
        // Returning true keeps QLineEdit from its own handling, which would take dragged text as
        // well.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Only a list of files is taken.
            auto* drag = static_cast<QDropEvent*>(event);
            const dataobject::DataObject data(drag->mimeData());
            if (data.QueryGetData(dataobject::CF_HDROP))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Just the first dropped name is considered: with three folders the other two are
            // ignored. If there is no name or the path does not exist, the text stays as it is,
            // but the drop is still used up here.
            const QStringList files = dataobject::DataObject(drop->mimeData()).DropFiles();
            if (!files.isEmpty() && PathOrFolderExists(files.first(), false))
                box->setText(files.first());
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return OptionPage::eventFilter(watched, event);
}
