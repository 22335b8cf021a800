/*
 * Answers the program's prompts from per-kind queues and records each request in shown_.
 * MessageBox, the file dialogs and Exec each take the front answer of their own queue and fall
 * back to a default when it is empty. Reset clears both the queues and the history. The file
 * helpers and WaitFor work on the current directory and the Qt event loop.
 */
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QThread>

namespace veltrin::test {

QStringList ScriptedPrompt::MessageTexts() const {
    QStringList texts;
    for (const Shown &s : shown_)
        if (s.kind == QLatin1String("message")) texts << s.text;
    return texts;
}

void ScriptedPrompt::Reset() {
    messageAnswers_.clear();
    fileAnswers_.clear();
    dialogHandlers_.clear();
    shown_.clear();
}

int ScriptedPrompt::MessageBox(QWidget *, const QString &text, const QString &caption, int flags) {
    shown_.push_back({QStringLiteral("message"), caption, text, flags});
    if (!messageAnswers_.empty()) {
        const int r = messageAnswers_.front();
        messageAnswers_.pop_front();
        return r;
    }
    // Only the low four bits choose the button set; with MB_YESNO or MB_YESNOCANCEL the default is
    // IDYES, and with any other set it is IDOK.
    const int buttons = flags & 0x0F;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

QString ScriptedPrompt::NextFile(const QString &kind, const QString &caption) {
    // File requests are recorded with empty text and flags 0, and when no answer is queued they
    // return an empty name.
    shown_.push_back({kind, caption, QString(), 0});
    if (fileAnswers_.empty()) return QString();
    QString r = fileAnswers_.front();
    fileAnswers_.pop_front();
    return r;
}

QString ScriptedPrompt::OpenFileName(QWidget *, const QString &caption, const QString &,
                                     const QString &) {
    return NextFile(QStringLiteral("open"), caption);
}
QString ScriptedPrompt::SaveFileName(QWidget *, const QString &caption, const QString &,
                                     const QString &) {
    return NextFile(QStringLiteral("save"), caption);
}
QString ScriptedPrompt::ExistingDirectory(QWidget *, const QString &caption, const QString &) {
    return NextFile(QStringLiteral("directory"), caption);
}

int ScriptedPrompt::Exec(QDialog &dialog) {
    shown_.push_back({QStringLiteral("dialog"), dialog.windowTitle(), dialog.objectName(), 0});
    // The result is set to 0 before showing, and events are processed, so the window is visible
    // when it is handled and counts as rejected unless something changes that.
    dialog.setResult(0);
    dialog.show();
    QCoreApplication::processEvents();
    if (dialogHandlers_.empty()) {
        // done is called only if the window is still open, so a window that closed itself keeps
        // its own result.
        if (dialog.isVisible()) dialog.done(0);
        return dialog.result();
    }
    DialogHandler handler = std::move(dialogHandlers_.front());
    dialogHandlers_.pop_front();
    // The handler's return value is used only if the window is still visible after the events are
    // processed; if a button click closed it, the click's result is returned instead.
    const int r = handler(dialog);
    QCoreApplication::processEvents();
    if (dialog.isVisible()) dialog.done(r);
    return dialog.result();
}

void ScriptedPrompt::Beep() { shown_.push_back({QStringLiteral("beep"), {}, {}, 0}); }

QString SourceDir() { return qEnvironmentVariable("VELTRIN_SOURCE_DIR"); }
QString BuildDir() { return qEnvironmentVariable("VELTRIN_BUILD_DIR"); }

bool WriteFile(const QString &name, const QByteArray &bytes) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The file is truncated first, and the call returns true only if every byte was written.
    return f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &name) {
    QFile f(name);
    // An unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool WaitFor(const std::function<bool()> &pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The predicate is checked once more after the deadline, so a late change still counts;
        // each pass processes events for up to 20 ms and then sleeps 2 ms.
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace veltrin::test
