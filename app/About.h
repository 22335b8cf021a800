#pragma once

// The about box: version, available memory, build date and the maker's web page and mail.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;

namespace veltrin {

class TAboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *WebSite = "www.zorvane.example/veltrin";
    static constexpr const char *SupportMail = "support@zorvane.example";

    explicit TAboutDialog(QWidget *parent = nullptr);

    // Fills the labels (the window does it when shown).
    void FormShow();
    void ConnectZorvaneClick();
    void MailToLabelClick();

    // 1234567 -> "1,234,567".
    static QString DigitGroups(std::uint64_t n);
    // Memory the program could still get: available physical memory and free swap, in bytes,
    // from the text of /proc/meminfo.
    static std::uint64_t AvailableMemory(const QByteArray &meminfo);
    static std::uint64_t AvailableMemory();

    QLabel *Picture = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *VersionLabel = nullptr;
    QLabel *AboutMemory = nullptr;
    QLabel *CompileDate = nullptr;
    QLabel *ConnectZorvane = nullptr;
    QLabel *MailToLabel = nullptr;
    QPushButton *OKButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace veltrin
