#pragma once

// The main window's incoming-call handling, put together: the call log and its history list,
// the call controller on the window's modem connection and controls, the phone book, pager and
// speech parts it consults, and the main timer's share of the work. The main window creates one
// at start-up (it loads the call log) and saves through it at exit.

#include "calls/CallLine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace veltrin {

class TCallController;
class TCallControlsAdapter;
class TCallLog;
class THistoryRows;
class TMainForm;
class TModemConnection;
class TPager;
class TPhoneBook;
class TPRMessageForm;
class TRecordWaveForm;
class TSpeech;

class TMainWindowCalls : public QObject {
    Q_OBJECT
public:
    // Becomes a child of the window; installs the bundled sounds that are missing in the start
    // directory, loads "CALL.LOG" (trimming it and deleting orphan messages) and hooks the
    // controller to the window's connection and buttons.
    TMainWindowCalls(TMainForm &form, TModemConnection &connection);
    ~TMainWindowCalls() override;

    static TMainWindowCalls *Of(const TMainForm &form);

    TCallLog &CallLog() { return *callLog_; }
    THistoryRows &HistoryRows() { return *rows_; }
    TCallController &Calls() { return *calls_; }
    TPhoneBook &PhoneBook() { return *phoneBook_; }
    TPager &Pager() { return *pager_; }
    TSpeech &Speech() { return *speech_; }
    TModemConnection &Connection() const { return connection_; }
    // The answering window, once the controller made it.
    TPRMessageForm *MessageForm() const;

    // The main timer's steps for speech and the deferred actions; true when the tick ends here.
    bool TimerSteps(qint64 now);
    // The pop-up text the controller asked for last.
    QString PopupText;
    // Rewrites "CALL.LOG" (at exit).
    bool Save();

    // ---- recording at the computer
    // The Family button: a message spoken into the computer's microphone, filed as a new
    // message from "Family Message".
    void FamilyMessageButtonClick();
    // The Record button: the conversation recorder, which records the next (or the current)
    // call into a file of the user's choice.
    void RecordConversationButtonClick();
    // The conversation recorder while it is open.
    TRecordWaveForm *ConversationRecorder() const;
    // A greeting or personal sound of at most 60 seconds recorded into path from the
    // computer's microphone, in a modal recorder; true when it was kept (OK, and the file is
    // there).
    static bool RecordSound(QWidget *parent, const QString &path);

private:
    TMainForm &form_;
    TModemConnection &connection_;
    std::unique_ptr<TPhoneBook> phoneBook_;
    std::unique_ptr<TPager> pager_;
    std::unique_ptr<TSpeech> speech_;
    TTapiCallLine line_;
    TCallLog *callLog_ = nullptr;
    THistoryRows *rows_ = nullptr;
    TCallController *calls_ = nullptr;
    TCallControlsAdapter *controls_ = nullptr;
    QPointer<TRecordWaveForm> recorder_;
};

} // namespace veltrin
