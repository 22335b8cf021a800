#include "support/Prompt.h"

namespace veltrin {

namespace {

// Without a desktop (before the windows are set up, or with no windows at all) nothing can be
// asked: every box is closed unanswered, as by its close box, and no file is chosen.
class UnattendedPrompt final : public TPrompt {
public:
    int MessageBox(QWidget *, const QString &, const QString &, int flags) override {
        return (flags & 0x0F) == MB_OK ? IDOK : (flags & 0x0F) == MB_YESNO ? IDNO : IDCANCEL;
    }
    QString OpenFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return {};
    }
    QString SaveFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return {};
    }
    QString ExistingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    int Exec(QDialog &) override { return 0; }
    void Beep() override {}
};

UnattendedPrompt unattendedPrompt;
TPrompt *fallback = &unattendedPrompt;
TPrompt *current = nullptr;

} // namespace

int TPrompt::OwnedMessageBox(QObject *, const QString &text, const QString &caption, int flags) {
    return MessageBox(nullptr, text, caption, flags);
}

TPrompt &Prompt() { return current ? *current : *fallback; }

void SetPrompt(TPrompt *prompt) { current = prompt; }

void SetDefaultPrompt(TPrompt *prompt) { fallback = prompt ? prompt : &unattendedPrompt; }

QString DisplayText(const QString &systemText) {
    QString s = systemText;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace veltrin
