#pragma once

// The telephony trace window ("Port data"): the kept trace lines, followed live while the window
// is on screen, and saved to a text file.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace veltrin {

class TDebugForm : public QWidget {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget *parent = nullptr);

    // Shown when hidden, hidden when shown.
    void Toggle();
    // The window's lines of text, oldest first.
    QStringList Lines() const;

    void SaveButtonClick();

    QPlainTextEdit *ShowData = nullptr;
    QPushButton *SaveButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void TraceLineAdded(const QString &line);
};

} // namespace veltrin
