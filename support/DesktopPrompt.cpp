/*
 * Implements the prompt service with Qt's message boxes and file dialogs. One instance lives for
 * the whole program and is installed as the default prompt. Message-box flags and answers follow
 * the MB_ and ID codes of the prompt interface: the low four bits choose the buttons and the next
 * four choose the icon.
 */
#include "support/DesktopPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace veltrin {

namespace {

class DesktopPrompt final : public TPrompt {
public:
    int MessageBox(QWidget *parent, const QString &text, const QString &caption,
                   int flags) override {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        box.setText(DisplayText(text));
        // MB_ICONERROR with MB_YESNO, for example, gives a critical icon with Yes and No buttons.
        // Any other icon value leaves the box without one.
        switch (flags & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        switch (flags & 0x0F) {
        case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Ok: return IDOK;
        // A box closed without pressing a button gives the answer of the least committing button.
        // MB_OK gives IDOK, MB_YESNO gives IDNO, and every other layout gives IDCANCEL.
        default:
            // Closed with the window's close box: Cancel where there is one.
            return (flags & 0x0F) == MB_OK ? IDOK : (flags & 0x0F) == MB_YESNO ? IDNO : IDCANCEL;
        }
    }

    QString OpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString SaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString ExistingDirectory(QWidget *parent, const QString &caption,
                              const QString &dir) override {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
    int OwnedMessageBox(QObject *owner, const QString &text, const QString &caption,
                        int flags) override {
        // An owner that is not a widget casts to nullptr, and the box then opens without a parent.
        return MessageBox(qobject_cast<QWidget *>(owner), text, caption, flags);
    }
    int Exec(QDialog &dialog) override { return dialog.exec(); }
    void Beep() override { QApplication::beep(); }
};

// A file-level object, so the pointer handed to SetDefaultPrompt stays valid until the program
// ends.
DesktopPrompt desktopPrompt;

} // namespace

void InstallDesktopPrompt() { SetDefaultPrompt(&desktopPrompt); }

} // namespace veltrin
