#pragma once

// The caller pop-up: a borderless window over the whole screen, always on top, with the caller's
// name in the upper half and the number in the lower half in type big enough to read from across
// the room. It counts down on its close button and hides itself when the time is up.

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QLabel;
class QPushButton;
class QTimer;

namespace veltrin {

class TShowCallerIDForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxTextLength = 127;

    explicit TShowCallerIDForm(QWidget *parent = nullptr);

    // Name, carriage return, number; cut to MaxTextLength characters. The labels take it when
    // the window is next shown.
    void SetText(const QString &text);
    QString Text() const { return text_; }
    // Seconds since 1970 at which the window closes.
    qint64 CloseTime = 0;

    // Shows the window (not modal) until CloseTime; a shown window keeps its labels.
    void ShowFor(int seconds);

    void Timer1Timer();

    QLabel *Label1;
    QLabel *Label2;
    QPushButton *CloseButton;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *event) override; // FormShow
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void PlaceControls();

    QString text_;
};

// A test showing (the entry editor's and the setup dialog's): a pop-up of its own with the text,
// shown modally for the seconds given, then destroyed.
void FlashCallerTest(const QString &text, int seconds, QWidget *parent = nullptr);

} // namespace veltrin
