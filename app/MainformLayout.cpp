// The main window's controls: the status panel and the four tabs.

#include "app/Mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

namespace veltrin {

namespace {

// Converts a C string literal to a QString as Latin-1; every caption, name and tooltip in this
// file goes through it.
QString S(const char *text) { return QString::fromLatin1(text); }

// Sets the object name and hands back the same pointer with its own static type, so that a widget
// can be made, named and stored in one expression.
template <class W> W *Named(W *widget, const char *name) {
    widget->setObjectName(S(name));
    return widget;
}

// Makes a named label with the given text as a child of parent.
QLabel *Label(const char *name, const char *text, QWidget *parent) {
    return Named(new QLabel(S(text), parent), name);
}

// Makes a named push button with its icon taken from the resource path ":/icons/<icon>.svg". For
// example, icon "options" loads ":/icons/options.svg". A null icon leaves the button without one,
// but the 16 by 16 icon size is set either way. The button is at least 80 pixels wide, and
// autoDefault is off so that it never becomes the button the Enter key presses.
QPushButton *Button(const char *name, const char *text, const char *icon, QWidget *parent) {
    auto *b = Named(new QPushButton(S(text), parent), name);
    if (icon) b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(S(icon))));
    b->setIconSize(QSize(16, 16));
    b->setMinimumWidth(80);
    b->setAutoDefault(false);
    return b;
}

// Makes a flat tool button with the caption under a 22 by 22 icon; it is raised only under the
// mouse. Unlike Button, the icon name is used without a null check, so every caller must pass one.
QToolButton *SpeedButton(const char *name, const char *text, const char *icon, QWidget *parent) {
    auto *b = Named(new QToolButton(parent), name);
    b->setText(S(text));
    b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(S(icon))));
    b->setIconSize(QSize(22, 22));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(46);
    return b;
}

// One column of a report list: the header caption and its starting width in pixels.
struct Column {
    const char *caption;
    int width; // 0: the list's default
};

// A report list: several rows selectable, nothing edited in place.
QTreeWidget *ReportList(const char *name, std::initializer_list<Column> columns, QWidget *parent) {
    // The rows are flat, with no tree decoration, and all share one height. Any number of whole
    // rows can be selected, and no cell can be edited in place.
    auto *list = Named(new QTreeWidget(parent), name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    QStringList captions;
    for (const Column &c : columns)
        captions << S(c.caption);
    list->setHeaderLabels(captions);
    // With stretching off the last column keeps its given width rather than filling the list. With
    // moving off, a column's index always stays the position of its caption in the list passed in.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    // i counts columns in step with the loop, so each width goes to its own header section. A
    // width of 0 keeps the header's default, as for "Length" and "Cost" on the outgoing tab.
    int i = 0;
    for (const Column &c : columns) {
        if (c.width > 0) list->header()->resizeSection(i, c.width);
        ++i;
    }
    return list;
}

// A tool bar fixed in place inside a tab, with text beside 20 by 20 icons.
QToolBar *ListToolBar(const char *name, QWidget *parent) {
    auto *bar = Named(new QToolBar(parent), name);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    return bar;
}

} // namespace

// The status panel is added first and the tab widget second, so they are splitter sections 0 and
// 1; the stretch factors below refer to those indices. With collapsing off, neither pane can be
// dragged down to nothing.
void TMainForm::BuildControls() {
    Splitter1 = Named(new QSplitter(Qt::Vertical, this), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(5);
    Splitter1->addWidget(BuildStatusPanel());

    // The tabs are added in this order, so their indices run from 0 (Incoming Call History) to 3
    // (Dialer).
    PageControl1 = Named(new QTabWidget(Splitter1), "PageControl1");
    PageControl1->setDocumentMode(false);
    PageControl1->addTab(BuildHistoryTab(), S("Incoming Call History"));
    PageControl1->addTab(BuildPhoneBookTab(), S("Phone Book"));
    PageControl1->addTab(BuildOutgoingTab(), S("Outgoing Call History"));
    PageControl1->addTab(BuildDialerTab(), S("Dialer"));
    Splitter1->addWidget(PageControl1);
    // The status panel keeps its height; the tabs take what the window gains or loses.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    // The splitter fills a plain central widget that keeps a 4 pixel margin on every side.
    auto *central = Named(new QWidget(this), "CentralWidget");
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Splitter1);
    setCentralWidget(central);
}

// The panel is made without a parent; adding it to Splitter1 makes the splitter its parent. A
// pointer is kept in Panel1.
QWidget *TMainForm::BuildStatusPanel() {
    auto *panel = Named(new QFrame, "Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumHeight(10);
    Panel1 = panel;

    SetupButton = Button("SetupButton", "Options", "options", panel);
    ConnectToInternetButton = Button("ConnectToInternetButton", "Internet", "internet", panel);
    ConnectButton = Button("ConnectButton", "Connect", "connect", panel);
    HelpButton = Button("HelpButton", "Help", "help", panel);
    // Wide enough for its longest caption, so that "Disconnect" is never cut.
    ConnectButton->setText(QStringLiteral("Disconnect"));
    // The size hint is read while the longer caption is set, and that width becomes the minimum
    // before "Connect" is put back.
    ConnectButton->setMinimumWidth(ConnectButton->sizeHint().width());
    ConnectButton->setText(QStringLiteral("Connect"));
    // A 2 by 2 grid: Options and Connect on the top row, Help and Internet below. The stretch on
    // the empty third row keeps the buttons at the top when the panel grows taller.
    auto *buttons = new QGridLayout;
    buttons->setSpacing(4);
    buttons->addWidget(SetupButton, 0, 0);
    buttons->addWidget(ConnectButton, 0, 1);
    buttons->addWidget(HelpButton, 1, 0);
    buttons->addWidget(ConnectToInternetButton, 1, 1);
    buttons->setRowStretch(2, 1);

    StatusGroup = Named(new QGroupBox(S("Status"), panel), "StatusGroup");
    auto *status = new QGridLayout(StatusGroup);
    status->setContentsMargins(8, 2, 8, 4);
    status->setHorizontalSpacing(8);
    status->setVerticalSpacing(1);
    StatusLabel = Label("StatusLabel", "Not connected", StatusGroup);
    // A copy of the label's font with bold on; it is used again below for the message count.
    QFont bold = StatusLabel->font();
    bold.setBold(true);
    StatusLabel->setFont(bold);
    // A long modem name must not widen the window: the text wraps onto a second line instead.
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusLabel->setMinimumWidth(100);
    StatusLabel->setWordWrap(true);
    PagingLabel = Label("PagingLabel", "Paging:", StatusGroup);
    PagerActive = Label("PagerActive", "", StatusGroup);
    NumMessages = Label("NumMessages", "0", StatusGroup);
    NumMessages->setFont(bold);
    // Row 0 is the call status, row 1 the paging line and row 2 the new-message count. The "Call:"
    // caption is not kept in a member.
    status->addWidget(Label("CallLabel", "Call:", StatusGroup), 0, 0);
    status->addWidget(StatusLabel, 0, 1);
    status->addWidget(PagingLabel, 1, 0);
    status->addWidget(PagerActive, 1, 1);
    // The count sits right after its caption, so that the caption column stays as narrow as
    // "Call:" and the status text gets the width.
    auto *newMessages = new QHBoxLayout;
    newMessages->setSpacing(8);
    newMessages->addWidget(Label("NewMessagesLabel", "New Messages:", StatusGroup));
    // The count's colour shows new messages: a small patch around the number, not a bar.
    NumMessages->setAlignment(Qt::AlignCenter);
    NumMessages->setMinimumWidth(28);
    NumMessages->setContentsMargins(4, 0, 4, 0);
    NumMessages->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    newMessages->addWidget(NumMessages);
    newMessages->addStretch(1);
    // The caption and count sit in one layout that spans both grid columns of row 2.
    status->addLayout(newMessages, 2, 0, 1, 2);
    // Column 1 takes all the width the group gains, so the captions in column 0 stay as narrow as
    // their text.
    status->setColumnStretch(1, 1);
    // The paging line starts hidden. Hidden widgets take no space in the grid.
    PagingLabel->hide();
    PagerActive->hide();

    FlashButton = SpeedButton("FlashButton", "Flash", "flash", panel);
    AnswerHangupButton = SpeedButton("AnswerHangupButton", "Answer", "answer", panel);
    TakeMessageButton = SpeedButton("TakeMessageButton", "Take message now", "takemessage", panel);
    FamilyMessageButton = SpeedButton("FamilyMessageButton", "Family", "family", panel);
    RecordConversationButton = SpeedButton("RecordConversationButton", "Record", "record", panel);
    // Flash, Answer and Record start disabled. Take Message starts hidden but is still placed in
    // the row, so showing it later puts it in this order.
    FlashButton->setEnabled(false);
    AnswerHangupButton->setEnabled(false);
    TakeMessageButton->hide();
    RecordConversationButton->setEnabled(false);
    auto *speed = new QHBoxLayout;
    speed->setSpacing(0);
    for (QToolButton *b : {FlashButton, AnswerHangupButton, TakeMessageButton, FamilyMessageButton,
                           RecordConversationButton})
        speed->addWidget(b);

    // The speakerphone check box sits centred under the row of tool buttons. The stretch under it
    // keeps both at the top of the right-hand column.
    UseSpeakerPhoneButton =
        Named(new QCheckBox(S("Use Speakerphone"), panel), "UseSpeakerPhoneButton");
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    right->addLayout(speed);
    right->addWidget(UseSpeakerPhoneButton, 0, Qt::AlignHCenter);
    right->addStretch();

    // The This Call group starts hidden. It holds three caption and value rows: length, total cost
    // and cost per minute.
    ThisCallGroup = Named(new QGroupBox(S("This Call"), panel), "ThisCallGroup");
    auto *call = new QGridLayout(ThisCallGroup);
    call->setContentsMargins(8, 2, 8, 4);
    call->setHorizontalSpacing(6);
    call->setVerticalSpacing(1);
    CallTimeLabel = Label("CallTimeLabel", "", ThisCallGroup);
    CallCostLabel = Label("CallCostLabel", "", ThisCallGroup);
    PerMinuteLabel = Label("PerMinuteLabel", "", ThisCallGroup);
    const QString costHint = S("Set the per minute costs on the Dialing page of Options");
    int line = 0;
    // Each tuple holds a caption, the caption label's object name and the value label it goes
    // with. line is advanced after each row is placed, so the rows go to 0, 1 and 2.
    for (auto [caption, name, value] :
         {std::tuple{"Length:", "CallTimeCaption", CallTimeLabel},
          std::tuple{"Total Cost:", "CallCostCaption", CallCostLabel},
          std::tuple{"Per Minute:", "PerMinuteCaption", PerMinuteLabel}}) {
        QLabel *c = Label(name, caption, ThisCallGroup);
        // Only the two cost rows get the hint about where per minute costs are set. The Length row
        // gets none.
        if (value != CallTimeLabel) {
            c->setToolTip(costHint);
            value->setToolTip(costHint);
        }
        // The value is at least as wide as "00:00:00" in its own font, plus 4 pixels. This keeps
        // the value column from changing width as the digits change.
        value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(S("00:00:00")) + 4);
        call->addWidget(c, line, 0);
        call->addWidget(value, line++, 1);
    }
    ThisCallGroup->hide();

    // Left to right: the button grid, the status group, the This Call group and the tool button
    // column. The status group's stretch of 1 gives it all the width the panel gains.
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    row->addLayout(buttons);
    row->addWidget(StatusGroup, 1);
    row->addWidget(ThisCallGroup);
    row->addLayout(right);

    // Each control of the panel is connected to its handler on this window.
    connect(SetupButton, &QPushButton::clicked, this, &TMainForm::SetupButtonClick);
    connect(ConnectButton, &QPushButton::clicked, this, &TMainForm::ConnectButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TMainForm::HelpButtonClick);
    connect(ConnectToInternetButton, &QPushButton::clicked, this,
            &TMainForm::ConnectToInternetButtonClick);
    connect(UseSpeakerPhoneButton, &QCheckBox::clicked, this,
            &TMainForm::UseSpeakerPhoneButtonClick);
    return panel;
}

// The incoming call history tab: its tool bar above a five-column report list.
QWidget *TMainForm::BuildHistoryTab() {
    HistoryTab = Named(new QWidget, "HistoryTab");
    auto *layout = new QVBoxLayout(HistoryTab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The tool bar is made empty here.
    HistoryToolBar = ListToolBar("HistoryToolBar", HistoryTab);
    ListView1 = ReportList(
        "ListView1",
        {{"Name", 125}, {"Number", 110}, {"When", 130}, {"Time Ago", 72}, {"Action Taken", 83}},
        HistoryTab);
    layout->addWidget(HistoryToolBar);
    layout->addWidget(ListView1);
    return HistoryTab;
}

// The phone book tab: tool bar, seven-column report list, then the backup label.
QWidget *TMainForm::BuildPhoneBookTab() {
    PhoneBookTab = Named(new QWidget, "PhoneBookTab");
    auto *layout = new QVBoxLayout(PhoneBookTab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The backup reminder sits under the list, so that the tool bar keeps its whole width for
    // its buttons.
    PhoneBookToolBar = ListToolBar("PhoneBookToolBar", PhoneBookTab);
    LastBackupLabel = Label("LastBackupLabel", "", PhoneBookTab);
    LastBackupLabel->setContentsMargins(4, 0, 4, 0);
    LastBackupLabel->hide(); // shown once the phone book has entries
    PhoneBookList = ReportList("PhoneBookList",
                               {{"Original Name", 100},
                                {"Display Name", 110},
                                {"Number", 90},
                                {"Greeting", 100},
                                {"Action To Take", 90},
                                {"Called", 42},
                                {"Notify Sound", 75}},
                               PhoneBookTab);
    layout->addWidget(PhoneBookToolBar);
    layout->addWidget(PhoneBookList);
    // Added last, so the backup label sits under the list.
    layout->addWidget(LastBackupLabel);
    return PhoneBookTab;
}

// A vertical splitter divides the tab. The upper pane holds the tree and the call history list
// side by side, with the totals row under them. The lower pane holds the list of calls to be
// dialed, with its controls.
QWidget *TMainForm::BuildOutgoingTab() {
    OCHTab = Named(new QWidget, "OCHTab");
    auto *layout = new QVBoxLayout(OCHTab);
    layout->setContentsMargins(2, 2, 2, 2);

    auto *vertical = Named(new QSplitter(Qt::Vertical, OCHTab), "OCHVerticalSplitter");
    vertical->setChildrenCollapsible(false);

    auto *upper = Named(new QWidget(vertical), "OCHHistoryPanel");
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(2);
    OCHSplitter = Named(new QSplitter(Qt::Horizontal, upper), "OCHSplitter");
    OCHSplitter->setChildrenCollapsible(false);
    // The tree has no header and cannot be edited in place.
    TreeView1 = Named(new QTreeWidget(OCHSplitter), "TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PlaceCallHistoryList = ReportList("PlaceCallHistoryList",
                                      {{"Name", 120},
                                       {"Number Dialed", 110},
                                       {"To Pager", 120},
                                       {"Date", 110},
                                       {"Length", 0},
                                       {"Cost", 0}},
                                      OCHSplitter);
    // The tree is section 0 and keeps its width; the history list is section 1 and takes what the
    // splitter gains.
    OCHSplitter->addWidget(TreeView1);
    OCHSplitter->addWidget(PlaceCallHistoryList);
    OCHSplitter->setStretchFactor(0, 0);
    OCHSplitter->setStretchFactor(1, 1);

    // The totals row holds four captions. The labels are named but not kept in members.
    TotalsPanel = Named(new QFrame(upper), "TotalsPanel");
    auto *totals = new QHBoxLayout(TotalsPanel);
    totals->setContentsMargins(4, 0, 4, 0);
    totals->setSpacing(18);
    for (auto [name, text] :
         {std::pair{"TotalCostLabel", "Total Cost:"}, std::pair{"TotalLengthLabel", "Total Time:"},
          std::pair{"MeanCostLabel", "Avg Call Cost:"},
          std::pair{"MeanLengthLabel", "Avg. Call Time:"}})
        totals->addWidget(Label(name, text, TotalsPanel));
    totals->addStretch();
    // The splitter's stretch of 1 lets it take the upper pane's extra height, while the totals row
    // keeps its own.
    upperLayout->addWidget(OCHSplitter, 1);
    upperLayout->addWidget(TotalsPanel);

    // With a minimum height of 30, the lower pane cannot be dragged away completely even though it
    // does not stretch.
    OCPanel = Named(new QWidget(vertical), "OCPanel");
    OCPanel->setMinimumHeight(30);
    auto *oc = new QVBoxLayout(OCPanel);
    oc->setContentsMargins(0, 2, 0, 0);
    oc->setSpacing(2);
    ShowOutgoingCallsButton =
        Named(new QCheckBox(S("Show calls to be dialed."), OCPanel), "ShowOutgoingCallsButton");
    ToCallListView = ReportList("ToCallListView",
                                {{"Name", 100},
                                 {"Number To Dial", 110},
                                 {"To Pager", 110},
                                 {"When", 110},
                                 {"Time Remaining", 100},
                                 {"Status", 65}},
                                OCPanel);
    // The Call button uses the same answer icon as the dialer's Dial button. Delete passes no
    // icon. Both start disabled.
    CallOutgoingButton = Button("CallOutgoingButton", "Call", "answer", OCPanel);
    CallOutgoingButton->setToolTip(S("Call the selected number now"));
    DeleteToCallButton = Button("DeleteToCallButton", "Delete", nullptr, OCPanel);
    DeleteToCallButton->setToolTip(S("Delete the selected calls to be dialed"));
    CallOutgoingButton->setEnabled(false);
    DeleteToCallButton->setEnabled(false);
    auto *ocBar = new QHBoxLayout;
    ocBar->setSpacing(4);
    ocBar->addWidget(ShowOutgoingCallsButton);
    ocBar->addStretch();
    ocBar->addWidget(CallOutgoingButton);
    ocBar->addWidget(DeleteToCallButton);
    oc->addLayout(ocBar);
    // The list takes all of the lower pane's height below the check box row.
    oc->addWidget(ToCallListView, 1);
    connect(ShowOutgoingCallsButton, &QCheckBox::clicked, this,
            &TMainForm::ShowOutgoingCallsButtonClick);

    vertical->addWidget(upper);
    vertical->addWidget(OCPanel);
    // The upper pane takes the height the tab gains, and the lower pane keeps its size.
    vertical->setStretchFactor(0, 1);
    vertical->setStretchFactor(1, 0);
    layout->addWidget(vertical);
    return OCHTab;
}

// The dialer tab: number box, keypad and action buttons on the left, the speed dial panel on the
// right.
QWidget *TMainForm::BuildDialerTab() {
    DialerTab = Named(new QWidget, "DialerTab");
    auto *layout = new QHBoxLayout(DialerTab);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(16);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    // The combo box can be typed into. With NoInsert, text entered in it is not added to its
    // drop-down list.
    NumberToDial = Named(new QComboBox(DialerTab), "NumberToDial");
    NumberToDial->setEditable(true);
    NumberToDial->setInsertPolicy(QComboBox::NoInsert);
    NumberToDial->setToolTip(S("Number to be dialed. Letters are OK"));
    NumberToDial->setMinimumWidth(180);
    left->addWidget(Label("NumberToDialLabel", "Number to dial.", DialerTab));
    left->addWidget(NumberToDial);

    auto *pad = Named(new QFrame(DialerTab), "Panel4");
    auto *keys = new QGridLayout(pad);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(4);
    // names and faces are parallel arrays in keypad order. The "*" key is named DialButtonA and
    // the "#" key DialButtonP.
    const char *names[12] = {"DialButton1", "DialButton2", "DialButton3", "DialButton4",
                             "DialButton5", "DialButton6", "DialButton7", "DialButton8",
                             "DialButton9", "DialButtonA", "DialButton0", "DialButtonP"};
    const char *faces[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
    // Key i goes to row i / 3, column i % 3. For example, i = 10 (the "0" key) goes to row 3,
    // column 1, in the middle of the bottom row.
    for (int i = 0; i < 12; ++i) {
        auto *key = Named(new QPushButton(S(faces[i]), pad), names[i]);
        // Every key has the same fixed 54 by 30 size, so the keypad never stretches.
        key->setFixedSize(54, 30);
        key->setAutoDefault(false);
        keys->addWidget(key, i / 3, i % 3);
    }
    // Aligned left, the keypad stays at its own width rather than widening to the number box.
    left->addWidget(pad, 0, Qt::AlignLeft);

    auto *actions = new QHBoxLayout;
    DialDigitsButton = Named(new QPushButton(S("Dial"), DialerTab), "DialDigitsButton");
    DialDigitsButton->setToolTip(S("Dial the number in the box above."));
    DialDigitsButton->setIcon(QIcon(QStringLiteral(":/icons/answer.svg")));
    ClearButton = Named(new QPushButton(S("Erase"), DialerTab), "ClearButton");
    ClearButton->setToolTip(S("Clear the numbers in the window above"));
    HookButton = Named(new QPushButton(S("Hook"), DialerTab), "HookButton");
    HookButton->setToolTip(S("Click for dial tone"));
    ScheduleCall = Named(new QPushButton(S("Wakeup Call"), DialerTab), "ScheduleCall");
    ScheduleCall->setToolTip(S("Schedule a call"));
    // Hook and Wakeup Call start hidden but keep their place in the row of buttons.
    HookButton->hide();
    ScheduleCall->hide();
    // The buttons go left to right in this order, with autoDefault off so that none is pressed by
    // Enter.
    for (QPushButton *b : {DialDigitsButton, ClearButton, HookButton, ScheduleCall}) {
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    actions->addStretch();
    left->addLayout(actions);
    left->addStretch();

    // The caption "Speed Dial" with its small picture beside it.
    auto *speed = Named(new QFrame(DialerTab), "SpeedDialPanel");
    speed->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(speed);
    grid->setSpacing(4);
    auto *caption = new QHBoxLayout;
    caption->setSpacing(6);
    // Image1 is a fixed 24 by 24 square left of the caption; it has no text or picture here.
    Image1 = Label("Image1", "", speed);
    Image1->setFixedSize(24, 24);
    QLabel *speedCaption = Label("SpeedDialLabel", "Speed Dial", speed);
    QFont bold = speedCaption->font();
    bold.setBold(true);
    speedCaption->setFont(bold);
    caption->addWidget(Image1);
    caption->addWidget(speedCaption);
    caption->addStretch();
    grid->addLayout(caption, 0, 0, 1, 2);
    // The ten buttons are made without text and named SD1 to SD10. Button i goes to row 1 + i % 5
    // and column i / 5. For example, i = 7 (SD8) lands on row 3 of the second column. SpeedDial[i]
    // keeps each one.
    for (int i = 0; i < 10; ++i) {
        auto *b = new QPushButton(speed);
        b->setObjectName(QStringLiteral("SD%1").arg(i + 1));
        b->setToolTip(S("Right click for menu"));
        b->setMinimumWidth(110);
        b->setAutoDefault(false);
        SpeedDial[i] = b;
        grid->addWidget(b, 1 + i % 5, i / 5);
    }
    // The stretch on row 6, under the last button row, keeps the buttons at the top.
    grid->setRowStretch(6, 1);

    layout->addLayout(left);
    // The speed dial panel takes the width the tab gains and stays aligned to the top of the tab.
    layout->addWidget(speed, 1, Qt::AlignTop);
    return DialerTab;
}

} // namespace veltrin
