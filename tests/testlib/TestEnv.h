#pragma once

// Test seams shared by every test: the scripted prompt service, the manual clock and the
// temporary start directory. The test main installs them before each test and resets them after.

#include "platform/base/Clock.h"
#include "support/Prompt.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QDialog;

namespace veltrin::test {

// One thing the program would have shown.
struct Shown {
    QString kind;    // "message", "open", "save", "directory", "dialog", "beep"
    QString caption; // box caption or window title
    QString text;    // message text (system form, with "\r"), or the dialog's objectName
    int flags = 0;
};

class ScriptedPrompt final : public TPrompt {
public:
    using DialogHandler = std::function<int(QDialog &)>;

    // Answers are used in order; a message box without a queued answer gets its first button
    // (IDOK or IDYES), a file dialog an empty name, a modal window is rejected (result 0).
    void AnswerMessage(int result) { messageAnswers_.push_back(result); }
    void AnswerFile(const QString &path) { fileAnswers_.push_back(path); }
    // The handler sees the shown window; it may click its buttons or return the result.
    void OnDialog(DialogHandler handler) { dialogHandlers_.push_back(std::move(handler)); }

    const std::vector<Shown> &History() const { return shown_; }
    QStringList MessageTexts() const;
    void Reset();

    int MessageBox(QWidget *parent, const QString &text, const QString &caption,
                   int flags) override;
    QString OpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString SaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString ExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
    int Exec(QDialog &dialog) override;
    void Beep() override;

private:
    QString NextFile(const QString &kind, const QString &caption);

    std::deque<int> messageAnswers_;
    std::deque<QString> fileAnswers_;
    std::deque<DialogHandler> dialogHandlers_;
    std::vector<Shown> shown_;
};

// The prompt service every test runs with.
ScriptedPrompt &Prompts();
// The clock every test runs with; starts at 1,700,000,000 (a Tuesday, 14 Nov 2023) for each test.
ManualClock &TestClock();
// The fresh temporary start directory of the running test (also the current directory).
QString StartDir();
// Source tree folder (for fixtures) and build folder (for veltrin-linesim and friends).
QString SourceDir();
QString BuildDir();

// Writes bytes to a file relative to the current directory; returns false on failure.
bool WriteFile(const QString &name, const QByteArray &bytes);
QByteArray ReadFile(const QString &name);

// Runs the event loop until pred() is true or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

} // namespace veltrin::test
