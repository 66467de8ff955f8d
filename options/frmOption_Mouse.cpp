/*
 * Runs the mouse options page: one panel for drag scrolling and the two rocker gestures, one for
 * editing the mouse gestures. Handlers write straight into the program-wide settings, the rockers
 * and the gesture table, so there is no save step here. In the gesture editor a list row r stands
 * for table entry r + 1, and selecting a row loads its command into the combo boxes and its
 * directions into m_editedHand. The direction buttons change only that copy and the label; the
 * update button puts it into the table. The constructor builds both panels before Form_Load fills
 * them, and m_loading keeps the rocker handlers quiet meanwhile.
 */
#include "options/frmOption_Mouse.h"

#include "app/mSkipStep.h"
#include "app/AppGlobals.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugins_Command.h"
#include "platform/cmnctrl_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The numeric value of a typed rate, rounded; 0 for a text without one.
int32_t rateOf(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 2e9)
        return 0;
    return int32_t(std::nearbyint(v));
}

// The direction buttons use the length of this text as the number of filled slots, so the label
// has to hold one character for each filled slot.
QString arrowsOf(const GestureDirections& d)
{
    return cMouseEvent::DirectionArrows(d[0]) + cMouseEvent::DirectionArrows(d[1]) + cMouseEvent::DirectionArrows(d[2]);
}

// Keeps the list view as large as its holder.
class ListHolder : public QWidget {
public:
    using QWidget::QWidget;
    // Null until CreateGestureListView sets it; resize and focus events that come earlier leave
    // the list alone.
    QWidget* list = nullptr;

protected:
    // The columns share the holder's width: half less 40 and half.
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (!list)
            return;
        list->setGeometry(0, 0, width(), height());
        if (auto* view = qobject_cast<CmnListView*>(list)) {
            // For a holder 400 wide the columns get 160 and 200, which leaves 40 free. The minimum
            // of 40 keeps a column visible in a narrow holder: at width 60 the first would
            // otherwise be -10.
            view->setColumnWidth(0, std::max(40, width() / 2 - 40));
            view->setColumnWidth(1, std::max(40, width() / 2));
        }
    }
    void focusInEvent(QFocusEvent*) override
    {
        // The holder takes focus by click or tab and passes it on, so that the keyboard works in
        // the list.
        if (list)
            list->setFocus();
    }
};

} // namespace

frmOption_Mouse::frmOption_Mouse()
{
    setObjectName(QStringLiteral("frmOption_Mouse"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        pctMouse[size_t(i)] = new QWidget(this);
        pctMouse[size_t(i)]->setObjectName(QStringLiteral("pctMouse%1").arg(i));
        // InitMousePanels: the button-face colour, hidden until shown.
        pctMouse[size_t(i)]->setAutoFillBackground(true);
        pctMouse[size_t(i)]->setBackgroundRole(QPalette::Button);
        pctMouse[size_t(i)]->hide();
        layout->addWidget(pctMouse[size_t(i)]);
    }
    // Both panels must exist before Form_Load, which fills widgets of each. They stay hidden until
    // ShowWindow picks one.
    buildSettingsPanel(pctMouse[0]);
    buildGesturePanel(pctMouse[1]);
    Form_Load();
}

frmOption_Mouse::~frmOption_Mouse() = default;

// Builds tab 0 and connects its handlers. The widgets get their values later in Form_Load, with
// the handlers already connected, so setting a value there also runs its handler.
void frmOption_Mouse::buildSettingsPanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    SetPageMargins(layout);
    QWidget* pctDragPage = CaptionBox(QStringLiteral("拖动页面"), QStringLiteral("pctDragPage"));
    auto* drag = new QVBoxLayout(pctDragPage);
    // The top margin is one text line plus 4, so that the contents start below the caption: with a
    // font height of 14 it is 18.
    drag->setContentsMargins(8, fontMetrics().height() + 4, 8, 6);
    QWidget* pctDragPageMethod = CaptionBox(QStringLiteral("触发方式"), QStringLiteral("pctDragPageMethod"));
    auto* method = new QHBoxLayout(pctDragPageMethod);
    method->setContentsMargins(8, fontMetrics().height() + 4, 8, 6);
    optRollmodeDown = new QRadioButton(QStringLiteral("按着不放"));
    optRollmodeDown->setObjectName(QStringLiteral("optRollmodeDown"));
    optRollmodeClick = new QRadioButton(QStringLiteral("单击"));
    optRollmodeClick->setObjectName(QStringLiteral("optRollmodeClick"));
    // The two radio buttons end up with the same parent, which makes them exclude each other
    // without a button group.
    method->addWidget(optRollmodeDown);
    method->addWidget(optRollmodeClick);
    method->addStretch(1);
    drag->addWidget(pctDragPageMethod);

    auto* speed = new QGroupBox(QStringLiteral("滚动速度"));
    fraScrollSpeed = speed;
    fraScrollSpeed->setObjectName(QStringLiteral("fraScrollSpeed"));
    auto* grid = new QGridLayout(speed);
    txtScrollRate1 = LineEdit("txtScrollRate1");
    txtScrollRate2 = LineEdit("txtScrollRate2");
    for (QLineEdit* e : {txtScrollRate1, txtScrollRate2})
        e->setFixedWidth(60);
    grid->addWidget(new QLabel(QStringLiteral("鼠标中键")), 0, 0);
    grid->addWidget(txtScrollRate1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ctrl+鼠标中键")), 1, 0);
    grid->addWidget(txtScrollRate2, 1, 1);
    grid->setHorizontalSpacing(0);
    // The first column is as wide as its longer label plus 12. That 12 is the gap to the edit
    // boxes, because the horizontal spacing is 0 so that the arrows in column 2 sit directly
    // against their boxes.
    grid->setColumnMinimumWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+鼠标中键")) + 12);
    // Column 3 stays empty and takes the spare width, which keeps labels, boxes and arrows
    // together at the left.
    grid->setColumnStretch(3, 1);
    // Kept because Form_Load adds the arrows to column 2 of this grid once they are created.
    m_rateGrid = grid;
    drag->addWidget(speed);
    chkInvertDir = CheckBox(QStringLiteral("chkInvertDir"), QStringLiteral("反方向"));
    drag->addWidget(chkInvertDir);
    layout->addWidget(pctDragPage);

    auto* frame9 = new QGroupBox(QStringLiteral("特殊组合"));
    frame9->setObjectName(QStringLiteral("Frame9"));
    auto* rockers = new QGridLayout(frame9);
    cmbMouseEventLeftRight = new QComboBox;
    cmbMouseEventLeftRight->setObjectName(QStringLiteral("cmbMouseEventLeftRight"));
    cmbMouseEventRightLeft = new QComboBox;
    cmbMouseEventRightLeft->setObjectName(QStringLiteral("cmbMouseEventRightLeft"));
    rockers->addWidget(new QLabel(QStringLiteral("按着左键单击右键")), 0, 0);
    rockers->addWidget(cmbMouseEventLeftRight, 0, 1);
    rockers->addWidget(new QLabel(QStringLiteral("按着右键单击左键")), 1, 0);
    rockers->addWidget(cmbMouseEventRightLeft, 1, 1);
    rockers->setColumnStretch(1, 1);
    layout->addWidget(frame9);
    layout->addStretch(1);

    // A change of mode toggles both buttons, one off and one on. Only the one going on writes the
    // mode, so the order of the two signals does not matter.
    connect(optRollmodeDown, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            appGlobals().gRollmode = 0;
    });
    connect(optRollmodeClick, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            appGlobals().gRollmode = 1;
    });
    // textChanged also fires for text set by the program, so a number the arrows put into the box
    // reaches the setting by this same way. It fires at each keystroke: clearing the box sets the
    // rate to 0 until a digit is typed.
    connect(txtScrollRate1, &QLineEdit::textChanged, this,
            [](const QString& t) { appGlobals().gScrollRate = rateOf(t); });
    connect(txtScrollRate2, &QLineEdit::textChanged, this,
            [](const QString& t) { appGlobals().gScrollRate2 = rateOf(t); });
    connect(chkInvertDir, &QCheckBox::toggled, this, [](bool on) { appGlobals().gRollInvert = on ? 1 : 0; });
    // Adding the first item to an empty combo box moves its index from -1 to 0 and fires this
    // signal. Without the m_loading test, filling the box in Form_Load would count as a choice of
    // entry 0.
    connect(cmbMouseEventLeftRight, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading && index >= 0)
            RockerChosen(true, index);
    });
    connect(cmbMouseEventRightLeft, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading && index >= 0)
            RockerChosen(false, index);
    });
}

// Builds tab 1: the direction buttons and their label, an empty holder for the list, the two
// command combo boxes and the three edit buttons. The list view itself is made by
// CreateGestureListView.
void frmOption_Mouse::buildGesturePanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    SetPageMargins(layout);
    QWidget* pctMHandD = CaptionBox(QStringLiteral("手势选择"), QStringLiteral("pctMHandD"));
    auto* dirs = new QHBoxLayout(pctMHandD);
    dirs->setContentsMargins(8, fontMetrics().height() + 4, 8, 6);
    // The order fixes the stored direction numbers, which are the index plus 1: → is 1, ↑ is 2, ←
    // is 3 and ↓ is 4; 0 is an empty slot. Each text must be a single character, since the click
    // handlers count characters to find the slot.
    const std::array<QString, 4> arrows{QStringLiteral("→"), QStringLiteral("↑"), QStringLiteral("←"),
                                        QStringLiteral("↓")};
    for (int i = 0; i < 4; ++i) {
        cmdMouseHandDir[size_t(i)] = new QPushButton(arrows[size_t(i)]);
        cmdMouseHandDir[size_t(i)]->setObjectName(QStringLiteral("cmdMouseHandDir%1").arg(i));
        cmdMouseHandDir[size_t(i)]->setFixedWidth(32);
        dirs->addWidget(cmdMouseHandDir[size_t(i)]);
        connect(cmdMouseHandDir[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdMouseHandDir_Click(i); });
    }
    cmdMouseHandDirBlank = Button("cmdMouseHandDirBlank", QStringLiteral("X"));
    cmdMouseHandDirBlank->setFixedWidth(32);
    dirs->addWidget(cmdMouseHandDirBlank);
    labMouseHandShow = new QLabel;
    labMouseHandShow->setObjectName(QStringLiteral("labMouseHandShow"));
    labMouseHandShow->setMinimumWidth(80);
    dirs->addWidget(labMouseHandShow, 1);
    layout->addWidget(pctMHandD);

    // CreateGestureListView casts this widget back to ListHolder with a static_cast, so it must
    // stay of that type.
    auto* holder = new ListHolder;
    pctMouseHand_HoldLvw = holder;
    pctMouseHand_HoldLvw->setObjectName(QStringLiteral("pctMouseHand_HoldLvw"));
    pctMouseHand_HoldLvw->setFocusPolicy(Qt::StrongFocus);
    pctMouseHand_HoldLvw->setMinimumHeight(160);
    layout->addWidget(pctMouseHand_HoldLvw, 1);

    auto* row = new QGridLayout;
    cmbMouseHandEventType = new QComboBox;
    cmbMouseHandEventType->setObjectName(QStringLiteral("cmbMouseHandEventType"));
    cmbMouseHandEventType->setMinimumContentsLength(4);
    cmbMouseHandEventList = new QComboBox;
    cmbMouseHandEventList->setObjectName(QStringLiteral("cmbMouseHandEventList"));
    row->addWidget(new QLabel(QStringLiteral("手势设置")), 0, 0);
    row->addWidget(cmbMouseHandEventType, 0, 1);
    row->addWidget(new QLabel(QStringLiteral("可选命令")), 0, 2);
    row->addWidget(cmbMouseHandEventList, 0, 3);
    row->setColumnStretch(3, 1);
    layout->addLayout(row);
    cmdMouseHandAdd = Button("cmdMouseHandAdd", QStringLiteral("添加(&A)"));
    cmdMouseHandDel = Button("cmdMouseHandDel", QStringLiteral("删除(&D)"));
    cmdMouseHandUpdateHand = Button("cmdMouseHandUpdateHand", QStringLiteral("更新(&U)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {cmdMouseHandAdd, cmdMouseHandDel, cmdMouseHandUpdateHand})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(cmdMouseHandDirBlank, &QPushButton::clicked, this, &frmOption_Mouse::cmdMouseHandDirBlank_Click);
    connect(cmdMouseHandAdd, &QPushButton::clicked, this, &frmOption_Mouse::cmdMouseHandAdd_Click);
    connect(cmdMouseHandDel, &QPushButton::clicked, this, &frmOption_Mouse::cmdMouseHandDel_Click);
    connect(cmdMouseHandUpdateHand, &QPushButton::clicked, this, &frmOption_Mouse::cmdMouseHandUpdateHand_Click);
    // The user's choice, also of the item already shown (choosing the kind
    // a new entry's list happens to show still gives it that kind).
    connect(cmbMouseHandEventType, &QComboBox::activated, this, &frmOption_Mouse::cmbMouseHandEventType_Click);
    // activated fires only for a choice by the user. The setCurrentIndex calls that show an
    // entry's command therefore do not write back into the gesture table.
    connect(cmbMouseHandEventList, &QComboBox::activated, this, &frmOption_Mouse::cmbMouseHandEventList_Click);
}

void frmOption_Mouse::ShowWindow(bool bShow, int iTab)
{
    if (bShow) {
        // Any tab number but 1 shows the settings panel. When the page is hidden the panels keep
        // their state, as the tab is looked at only when showing.
        const bool gestures = iTab == 1;
        pctMouse[1]->setVisible(gestures);
        pctMouse[0]->setVisible(!gestures);
    }
    setVisible(bShow);
}

void frmOption_Mouse::Form_Load()
{
    // Stays on until the end of this method so that filling the rocker combo boxes does not run
    // RockerChosen.
    m_loading = true;
    AppGlobals& g = appGlobals();
    // 1, 2.
    chkInvertDir->setChecked(g.gRollInvert != 0);
    if (g.gRollmode != 0)
        optRollmodeClick->setChecked(true);
    else
        optRollmodeDown->setChecked(true);
    // 4. The rocker combos.
    for (QComboBox* box : {cmbMouseEventLeftRight, cmbMouseEventRightLeft}) {
        // The loop includes SubCount itself, so that entry 0 is followed by SubCount commands and
        // the combo index equals the command number. The setCurrentIndex calls below pass the
        // number on unchanged for that reason.
        for (int i = 0; i <= cCallByName::SubCount(); ++i)
            box->addItem(cCallByName::GetEventText(i));
    }
    cmbMouseEventLeftRight->setCurrentIndex(gEventLeftRight().GetCmdIdx_mnucmd());
    cmbMouseEventRightLeft->setCurrentIndex(gEventRightLeft().GetCmdIdx_mnucmd());
    // 5. The gesture editor.
    m_editedHand = {0, 0, 0};
    CreateGestureListView();
    m_filling = true;
    cmbMouseHandEventType->addItems({QStringLiteral("一般"), QStringLiteral("插件")});
    // No kind is shown until a gesture is selected, because the combo box describes the selected
    // row.
    cmbMouseHandEventType->setCurrentIndex(-1);
    m_filling = false;
    // 6. The rates, 1 to 9 by the arrows. A stored rate outside that range
    // is shown as it is: opening the page changes no setting.
    const int32_t rate1 = g.gScrollRate;
    // Both rates are copied before the arrows are created, since text put into an edit box runs
    // its handler and changes the global.
    const int32_t rate2 = g.gScrollRate2;
    std::array<std::pair<cUpDown*, QLineEdit*>, 2> pairs{std::pair{&m_upDown1, txtScrollRate1},
                                                         std::pair{&m_upDown2, txtScrollRate2}};
    for (int i = 0; i < 2; ++i) {
        QWidget* parent = fraScrollSpeed;
        QWidget* buddy = pairs[size_t(i)].second;
        qint32 style = cUpDown::UDS_ARROWKEYS | cUpDown::UDS_ALIGNRIGHT | cUpDown::UDS_SETBUDDYINT;
        qint32 upper = 9, lower = 1, pos = i == 0 ? rate1 : rate2;
        // The arrows are limited to 1 to 9, while the starting position is the stored rate, which
        // may lie outside.
        pairs[size_t(i)].first->Create(true, parent, buddy, style, upper, lower, pos);
        // The layout keeps it beside its box.
        if (QWidget* arrows = pairs[size_t(i)].first->hwnd()) {
            arrows->setFixedSize(16, buddy->sizeHint().height());
            m_rateGrid->addWidget(arrows, i, 2);
        }
    }
    // Written after the arrows exist, so that the stored rates have the last word over anything
    // Create put into the boxes. With a stored 12 the box shows 12, and its handler sets the
    // global to 12 again.
    txtScrollRate1->setText(QString::number(rate1));
    txtScrollRate2->setText(QString::number(rate2));
    m_loading = false;
}

// Makes the list, fills one row for each gesture in the table and only then listens for selection
// changes. A row must be added or removed together with its table entry, because the other methods
// find an entry by row number alone.
void frmOption_Mouse::CreateGestureListView()
{
    m_cLvwMouseHand = new CmnListView;
    m_cLvwMouseHand->setObjectName(QStringLiteral("m_cLvwMouseHand"));
    const int w = pctMouseHand_HoldLvw->width();
    m_cLvwMouseHand->Create(pctMouseHand_HoldLvw, 13, 32, 0, 0, w, pctMouseHand_HoldLvw->height());
    // From here on the holder's resizeEvent sizes the list and its columns, which replaces the
    // widths worked out from the early w.
    static_cast<ListHolder*>(pctMouseHand_HoldLvw)->list = m_cLvwMouseHand;
    // The holder is laid out later: the columns share the width it has then.
    m_cLvwMouseHand->AddColumn(0, QStringLiteral("名称"), std::max(40, w / 2 - 40));
    m_cLvwMouseHand->AddColumn(1, QStringLiteral("命令"), std::max(40, w / 2));
    const cMouseEvent& table = gMouseEvent();
    // Table entries count from 1 and rows from 0, so entry 1 goes to row 0. GetInfo_ByIndex fills
    // four values, of which the list shows the description and the command text.
    for (int i = 1; i <= table.GetHandCount(); ++i) {
        QString description, arrows, text;
        int32_t number = 0;
        table.GetInfo_ByIndex(i, description, arrows, number, text);
        const int row = m_cLvwMouseHand->InsertItem(description, i - 1);
        m_cLvwMouseHand->SetItemText(text, row, 1);
    }
    // Connected after the rows are in, so that filling the list cannot load an entry into the
    // editor.
    connect(m_cLvwMouseHand, &CmnListView::ItemChange, this, &frmOption_Mouse::m_cLvwMouseHand_ItemChange);
}

// Starts before the first row and asks for state 2, the same selected bit that
// m_cLvwMouseHand_ItemChange tests. Callers add 1 to get the table index and must reject -1 first,
// as it would become 0.
int frmOption_Mouse::SelectedRow() const { return m_cLvwMouseHand ? m_cLvwMouseHand->GetNextItem(-1, 2) : -1; }

// Refills the command list so that an item's index is the built-in command's number. It leaves
// nothing selected; the caller sets the index afterwards, since clear() drops any earlier one.
void frmOption_Mouse::FillBuiltinCommandList()
{
    m_filling = true;
    cmbMouseHandEventList->clear();
    for (int i = 0; i <= cCallByName::SubCount(); ++i)
        cmbMouseHandEventList->addItem(cCallByName::GetEventText(i));
    cmbMouseHandEventList->setCurrentIndex(-1);
    m_filling = false;
}

void frmOption_Mouse::FillPluginCommandList()
{
    m_filling = true;
    cmbMouseHandEventList->clear();
    cmbMouseHandEventList->addItem(cCallByName::GetEventText(0));
    try {
        if (cPlugins_Command* commands = pluginGlobals().gPluginCommands.get()) {
            QStringList titles;
            // Titles are read from index 1, because item 0 is the common entry added above, so the
            // combo index equals the plug-in command number. With n = 3 and four titles the list
            // holds items 0 to 3. The size test stops the loop if fewer titles arrive than n says.
            const int n = commands->GetTitles(titles);
            for (int i = 1; i <= n && i < titles.size(); ++i)
                cmbMouseHandEventList->addItem(titles.at(i));
        }
    } catch (...) {
        m_filling = false;
        // After a failure the list may be half filled, so nothing is left selected before the
        // exception goes on to the caller.
        cmbMouseHandEventList->setCurrentIndex(-1);
        throw;
    }
    cmbMouseHandEventList->setCurrentIndex(-1);
    m_filling = false;
}

// Shows a command in the two combo boxes: first the kind, then the matching list, then the item,
// as the index means nothing until the right list is in. A command of neither kind leaves both
// boxes as they were.
void frmOption_Mouse::ShowEntryCommand(cCallByName& command)
{
    // Each step is handed to SkipOnFailure on its own, so that a step which throws, as
    // FillPluginCommandList can, is dealt with apart from those after it.
    const auto step = [](const std::function<void()>& f) { SkipOnFailure(QStringLiteral("ShowEntryCommand"), f); };
    if (command.GetCommandType() == cCallByName::kBuiltin) {
        step([&] {
            m_filling = true;
            cmbMouseHandEventType->setCurrentIndex(0);
            m_filling = false;
        });
        step([&] { FillBuiltinCommandList(); });
        step([&] { cmbMouseHandEventList->setCurrentIndex(command.GetCmdIdx_mnucmd()); });
    } else if (command.GetCommandType() == cCallByName::kPlugin) {
        step([&] {
            m_filling = true;
            cmbMouseHandEventType->setCurrentIndex(1);
            m_filling = false;
        });
        step([&] { FillPluginCommandList(); });
        step([&] {
            const int loaded = pluginGlobals().gPluginCount;
            // A stored number may exceed the plug-ins now loaded. With number 7 and 3 loaded, the
            // entry itself is set to 3 and the table marked as edited, so merely selecting a row
            // can change the table. This must come before the index is set below.
            if (command.GetCmdIdx_plugincmd() > loaded) {
                command.SetCmdIdx_plugincmd(loaded);
                gMouseEvent().MarkEdited();
            }
        });
        step([&] { cmbMouseHandEventList->setCurrentIndex(command.GetCmdIdx_plugincmd()); });
    }
    m_filling = false;
}

void frmOption_Mouse::ShowEditedHand() { labMouseHandShow->setText(arrowsOf(m_editedHand)); }

// Loads the newly selected entry into the editor. Moving the selection also reports the row that
// loses it; the test of bit 2 drops that report, so only the row gaining the selection is loaded.
void frmOption_Mouse::m_cLvwMouseHand_ItemChange(int row, int newState, int)
{
    if (!(newState & 2))
        return;
    const std::shared_ptr<cCallByName> command = gMouseEvent().GetCallObject_ByIndex(row + 1);
    if (!command)
        return;
    ShowEntryCommand(*command);
    // This is a copy: later clicks on the direction buttons do not touch the table until the
    // update button is pressed, and selecting another row discards them.
    gMouseEvent().GetHand(row + 1, m_editedHand);
    ShowEditedHand();
}

// Switches the selected entry between built-in and plug-in commands. Choosing the kind the entry
// already has does nothing, so its command is kept.
void frmOption_Mouse::cmbMouseHandEventType_Click()
{
    const int row = SelectedRow();
    const std::shared_ptr<cCallByName> command = gMouseEvent().GetCallObject_ByIndex(row + 1);
    if (row < 0 || !command)
        return;
    const int kind = cmbMouseHandEventType->currentIndex();
    if (kind == 0 && command->GetCommandType() != cCallByName::kBuiltin) {
        FillBuiltinCommandList();
        command->SetCommandType(cCallByName::kBuiltin);
        // The old number belongs to the other list, so the entry restarts at 0: a plug-in command
        // 5 does not become built-in command 5.
        command->SetCmdIdx_mnucmd(0);
        gMouseEvent().MarkEdited();
        m_cLvwMouseHand->SetItemText(command->EventText(), row, 1);
        m_filling = true;
        cmbMouseHandEventList->setCurrentIndex(0);
        m_filling = false;
    } else if (kind == 1 && command->GetCommandType() != cCallByName::kPlugin) {
        // The list is filled before the entry is changed: if that throws, the entry keeps its old
        // kind and number.
        FillPluginCommandList();
        command->SetCommandType(cCallByName::kPlugin);
        command->SetCmdIdx_plugincmd(0);
        gMouseEvent().MarkEdited();
        if (cmbMouseHandEventList->count() > 0) {
            m_filling = true;
            cmbMouseHandEventList->setCurrentIndex(0);
            m_filling = false;
        }
        m_cLvwMouseHand->SetItemText(command->EventText(), row, 1);
    }
}

// Gives the selected entry the chosen command. The index is stored as it is, because both fill
// methods place each command at its own number; the entry's kind decides which of its two numbers
// is written.
void frmOption_Mouse::cmbMouseHandEventList_Click()
{
    const int row = SelectedRow();
    const std::shared_ptr<cCallByName> command = gMouseEvent().GetCallObject_ByIndex(row + 1);
    const int index = cmbMouseHandEventList->currentIndex();
    // An index of -1 means that no command is chosen, and without a selected row there is no entry
    // to change.
    if (row < 0 || !command || index < 0)
        return;
    if (command->GetCommandType() == cCallByName::kBuiltin)
        command->SetCmdIdx_mnucmd(index);
    else if (command->GetCommandType() == cCallByName::kPlugin)
        command->SetCmdIdx_plugincmd(index);
    else
        return;
    gMouseEvent().MarkEdited();
    // The text is asked for after the number is set, so that the row shows the new command.
    m_cLvwMouseHand->SetItemText(command->EventText(), row, 1);
}

// Adds one direction to the gesture being edited, up to three. The label's length tells which slot
// is next, so label and m_editedHand must change together.
void frmOption_Mouse::cmdMouseHandDir_Click(int index)
{
    const QString shown = labMouseHandShow->text();
    if (shown.size() >= 3)
        return;
    labMouseHandShow->setText(shown + cmdMouseHandDir[size_t(index)]->text());
    // Uses the length from before the arrow was added. With "→←" shown, pressing ↓ (index 3)
    // writes 4 into slot 2, and the hand becomes {1, 3, 4}.
    m_editedHand[size_t(shown.size())] = uint8_t(index + 1);
}

// Takes back the last direction only. After the chop the length is the number of the slot to
// clear: "→←" becomes "→" and slot 1 is set to 0.
void frmOption_Mouse::cmdMouseHandDirBlank_Click()
{
    QString shown = labMouseHandShow->text();
    if (shown.isEmpty())
        return;
    shown.chop(1);
    labMouseHandShow->setText(shown);
    m_editedHand[size_t(shown.size())] = 0;
}

void frmOption_Mouse::cmdMouseHandUpdateHand_Click()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    cMouseEvent& table = gMouseEvent();
    // The table is marked as edited only when it reports a change.
    if (table.ChangeHand_ByIndex(row + 1, m_editedHand))
        table.MarkEdited();
    // Read back whether or not the change was taken, so that the label, the edited copy and the
    // row's description agree with what the table holds.
    table.GetHand(row + 1, m_editedHand);
    ShowEditedHand();
    m_cLvwMouseHand->SetItemText(table.GetDescription(row + 1), row, 0);
}

void frmOption_Mouse::cmdMouseHandAdd_Click()
{
    cMouseEvent& table = gMouseEvent();
    // The table entry has to exist before the row is selected below: the selection runs
    // m_cLvwMouseHand_ItemChange, which looks up entry row + 1 and loads it into the editor for
    // the user to go on with.
    table.AddHand();
    table.MarkEdited();
    const int row = m_cLvwMouseHand->InsertItem(QStringLiteral("鼠标手势:"), -1);
    m_cLvwMouseHand->SetItemText(QStringLiteral("(无)"), row, 1);
    m_cLvwMouseHand->SelectItem(row, true);
}

void frmOption_Mouse::cmdMouseHandDel_Click()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    cMouseEvent& table = gMouseEvent();
    // The table goes first: if it refuses, the list keeps its row and the two stay in step.
    if (!table.RemoveHand(row + 1))
        return;
    table.MarkEdited();
    m_cLvwMouseHand->DeleteItem(row);
    int next = row;
    // The selection stays at the same position, now held by the following row. Of three rows,
    // deleting row 1 selects row 1 again; deleting row 2 leaves a count of 2, below 3, so row 1 is
    // selected. Deleting the only row gives -1 and nothing is selected.
    if (m_cLvwMouseHand->GetCount() < row + 1)
        next = m_cLvwMouseHand->GetCount() - 1;
    if (next >= 0)
        m_cLvwMouseHand->SelectItem(next, true);
}
