#pragma once

#include <QString>

class QDialog;
class QObject;
class QWidget;

namespace veltrin {

// Message-box flags and results in the numbering the rest of the system speaks.
enum MessageBoxFlags : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum DialogResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Every message box, file dialog and modal window goes through this one service, so that tests
// can answer them and read what would have been shown. Texts use "\r" as the line break, as the
// system writes them; the desktop implementation shows it as a new line.
class TPrompt {
public:
    virtual ~TPrompt() = default;

    // Returns one of DialogResult.
    virtual int MessageBox(QWidget *parent, const QString &text, const QString &caption,
                           int flags) = 0;
    // Empty text when cancelled.
    virtual QString OpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString SaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString ExistingDirectory(QWidget *parent, const QString &caption,
                                      const QString &dir) = 0;
    // A message box for an object that may be a window (the box then stands over it).
    virtual int OwnedMessageBox(QObject *owner, const QString &text, const QString &caption,
                                int flags);
    // Shows a modal window and returns its result (QDialog::done value).
    virtual int Exec(QDialog &dialog) = 0;
    // The short system beep.
    virtual void Beep() = 0;
};

// The service in force: the one set with SetPrompt, else the default one.
TPrompt &Prompt();
// nullptr goes back to the default prompt. The caller keeps ownership.
void SetPrompt(TPrompt *prompt);
// The default prompt: the desktop's dialogs once the windows layer installed them
// (InstallDesktopPrompt), else one that answers every box as closed unanswered. nullptr restores
// the latter. The caller keeps ownership.
void SetDefaultPrompt(TPrompt *prompt);

// Turns the system's "\r" line breaks into ones the toolkit shows.
QString DisplayText(const QString &systemText);

} // namespace veltrin
