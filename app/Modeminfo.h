#pragma once

// The modem report ("About Modem"): tests what the chosen modem can do, once the window is on
// screen, and says so in plain words.

#include "telephony/ModemConnection.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace veltrin {

class TModemInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TModemInfoForm(const QString &modemName, QWidget *parent = nullptr);

    // The plain-words summary for what the probe found.
    static QString Summary(const TModemCapabilities &caps);

    // Runs the test (the timer's first tick); later ticks do nothing.
    void Timer1Timer();
    bool Tested() const { return tested_; }
    const TModemCapabilities &Capabilities() const { return caps_; }

    QLabel *ModemName = nullptr;
    QLabel *IsVoiceModem = nullptr;
    QLabel *PRMessage = nullptr;
    QLabel *CanBeSpeakerPhone = nullptr;
    QLabel *SummaryLabel = nullptr; // objectName "Summary"
    QPushButton *OKButton = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString modemName_;
    TModemCapabilities caps_;
    bool tested_ = false;
    bool running_ = false;
};

} // namespace veltrin
