/*
 * Builds the non-modal "Remote Messenger" dialog and ties it to the playback it inherits from. The
 * constructor lays out the message list, the caller fields, a progress slider, a status line and
 * two rows of buttons. Each move button sends Command the same code a caller's key would, while
 * Stop acts on the wave directly and Quit closes the window. The playback then drives the widgets
 * back through the overridden Show, Row and Set hooks, so the dialog only reflects what it is
 * told. Every way of closing the window ends in closeEvent, which turns it into a quit of an open
 * playback.
 */
#include "calls/Remoteplay.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veltrin {

namespace {
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Turning autoDefault off keeps the dialog from treating a focused button as its default, so
    // pressing Enter in the window does not fire Play or a message move.
    button->setAutoDefault(false);
    return button;
}
} // namespace

TRemotePlayForm::TRemotePlayForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RemotePlayForm"));
    setWindowTitle(QStringLiteral("Remote Messenger"));
    setModal(false);

    MsgList = new QTreeWidget(this);
    MsgList->setObjectName(QStringLiteral("MsgList"));
    MsgList->setHeaderLabels({QStringLiteral("Message"), QStringLiteral("State")});
    MsgList->setRootIsDecorated(false);
    MsgList->header()->setStretchLastSection(false);
    MsgList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    MsgList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    MsgList->setMinimumHeight(120);

    auto *grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, "WaveFileCaption", QStringLiteral("Wave File:")), 0, 0);
    WaveFile = MakeLabel(this, "WaveFile", QString());
    grid->addWidget(WaveFile, 0, 1);
    grid->addWidget(MakeLabel(this, "CallerCaption", QStringLiteral("Caller:")), 1, 0);
    CallerLabel = MakeLabel(this, "CallerLabel", QString());
    grid->addWidget(CallerLabel, 1, 1);
    grid->addWidget(MakeLabel(this, "CalledFromCaption", QStringLiteral("Called From:")), 2, 0);
    CalledFromLabel = MakeLabel(this, "CalledFromLabel", QString());
    grid->addWidget(CalledFromLabel, 2, 1);
    grid->addWidget(MakeLabel(this, "WhenCaption", QStringLiteral("When:")), 3, 0);
    WhenLabel = MakeLabel(this, "WhenLabel", QString());
    grid->addWidget(WhenLabel, 3, 1);
    grid->setColumnStretch(1, 1);

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 100);
    // The slider only displays progress: it is disabled so it cannot be dragged, and SetProgress
    // moves it as a percentage within the 0 to 100 range set here.
    TrackBar1->setEnabled(false);

    StatusLabel =
        MakeLabel(this, "StatusLabel", QStringLiteral("Click the play button to hear message"));

    PlayButton = MakeButton(this, "PlayButton", QStringLiteral("Play"));
    StopButton = MakeButton(this, "StopButton", QStringLiteral("Stop"));
    // Stays disabled until the playback enables it through SetStopEnabled.
    StopButton->setEnabled(false);
    CloseButton = MakeButton(this, "CloseButton", QStringLiteral("Previous Message"));
    Button1 = MakeButton(this, "Button1", QStringLiteral("Next Message"));
    RewindButton = MakeButton(this, "RewindButton", QStringLiteral("Rewind"));
    QuitButton = MakeButton(this, "QuitButton", QStringLiteral("Quit"));
    // Hidden until ShowView, which reveals it when the playback begins.
    QuitButton->setVisible(false);

    connect(PlayButton, &QPushButton::clicked, this, [this] { Command(rcPlayNext); });
    // Stop goes straight to the wave rather than through Command, so it has no command code of its
    // own.
    connect(StopButton, &QPushButton::clicked, this, [this] { Wave().Stop(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Command(rcNextMessage); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { Command(rcPreviousMessage); });
    connect(RewindButton, &QPushButton::clicked, this, [this] { Command(rcRewind); });
    // Quit only closes the window; closeEvent then sends rcQuit to the playback.
    connect(QuitButton, &QPushButton::clicked, this, [this] { close(); });

    auto *playRow = new QHBoxLayout;
    playRow->addWidget(PlayButton);
    playRow->addWidget(StopButton);
    playRow->addWidget(RewindButton);
    playRow->addStretch(1);
    auto *moveRow = new QHBoxLayout;
    moveRow->addWidget(CloseButton);
    moveRow->addWidget(Button1);
    moveRow->addStretch(1);
    moveRow->addWidget(QuitButton);

    auto *box = new QVBoxLayout(this);
    box->addWidget(MsgList, 1);
    box->addLayout(grid);
    box->addWidget(TrackBar1);
    box->addWidget(StatusLabel);
    box->addLayout(playRow);
    box->addLayout(moveRow);
    resize(440, 400);
}

TRemotePlayForm::~TRemotePlayForm() = default;

void TRemotePlayForm::closeEvent(QCloseEvent *event) {
    // Closed by the user: the rows go and the owner hears of it, like a quit.
    event->accept();
    // Only an open playback receives rcQuit, so closing the window after the playback has already
    // ended does not run a second quit.
    if (IsOpen()) Command(rcQuit);
}

// Escape arrives here; routing it through close makes it reach closeEvent and quit the playback,
// like the other ways of closing.
void TRemotePlayForm::reject() { close(); }

void TRemotePlayForm::ShowView() {
    QuitButton->setVisible(true);
    // The three caller fields read XXX until the first ShowCaller fills them in for a row.
    const QString unknown = QStringLiteral("XXX");
    CallerLabel->setText(unknown);
    CalledFromLabel->setText(unknown);
    WhenLabel->setText(unknown);
    show();
}

void TRemotePlayForm::HideView() { hide(); }

void TRemotePlayForm::ShowStatus(const QString &text) { StatusLabel->setText(text); }

void TRemotePlayForm::ShowWaveFile(const QString &path) { WaveFile->setText(path); }

void TRemotePlayForm::ShowCaller(const QString &caller, const QString &calledFrom,
                                 const QString &when) {
    CallerLabel->setText(caller);
    CalledFromLabel->setText(calledFrom);
    WhenLabel->setText(when);
}

// The index is ignored because each row is appended at the end, so list rows line up with the
// playback's rows as they are added in order and cleared together through RowsCleared.
void TRemotePlayForm::RowAdded(int, const QString &caller) {
    new QTreeWidgetItem(MsgList, {caller, QString()});
}

void TRemotePlayForm::RowsCleared() { MsgList->clear(); }

void TRemotePlayForm::RowSelected(int index) {
    // topLevelItem returns null for an index outside the list, so an out-of-range row is ignored
    // here, and likewise in RowState.
    QTreeWidgetItem *row = MsgList->topLevelItem(index);
    if (!row) return;
    MsgList->setCurrentItem(row);
    MsgList->scrollToItem(row);
}

void TRemotePlayForm::RowState(int index, const QString &state) {
    if (QTreeWidgetItem *row = MsgList->topLevelItem(index)) row->setText(1, state);
}

void TRemotePlayForm::SetStopEnabled(bool enabled) { StopButton->setEnabled(enabled); }

void TRemotePlayForm::SetProgress(int percent) { TrackBar1->setValue(percent); }

} // namespace veltrin
