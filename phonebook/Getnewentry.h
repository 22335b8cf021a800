#pragma once

// "Add/Modify caller": the modal editor of one phone-book entry. The caller copies the entry
// into Entry, sets Mode, shows the window (Prompt().Exec) and copies Entry back on result 1.

#include "phonebook/PhoneBook.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace veltrin {

class TWave;

class TGetNewName : public QDialog {
    Q_OBJECT
public:
    enum EditMode : int { Adding = 0, Editing = 1 };

    explicit TGetNewName(QWidget *parent = nullptr);
    ~TGetNewName() override;

    // The working copy and the mode; set both before showing.
    TPhoneBookEntry Entry{};
    int Mode = Adding;

    // Full paths of the folders the file boxes imply.
    QString SoundsFolder;
    QString GreetingsFolder;

    // Hooks of windows that other parts of the program provide; each may be left empty.
    // Records the sound file modally; true when the recorder saved it. Without a recorder the
    // chosen file name simply goes into the box.
    static std::function<bool(QWidget *parent, const QString &path)> RecordSound;
    // Shows the caller pop-up with the text for the number of seconds.
    static std::function<void(const QString &text, int seconds)> FlashCaller;
    // Opens a help topic.
    static std::function<void(const QString &topic, QWidget *parent)> ShowHelpTopic;

    // Handlers (public so that tests and callers can run them).
    void FormShow();
    void OKButtonClick();
    void CancelButtonClick();
    void NumberChange(const QString &text);
    void KeyNumberClick();
    void KeyNameClick();
    void SoundFileChange();
    void BrowseButtonClick();
    void BrowsePersonalGreetingsClick();
    void NewButtonClick();
    void EditPersonalGreetingClick();
    void SoundFileDblClick();
    void PersonalGreetingDblClick();
    void FlashTestButtonClick();
    void RestTimesCalledClick();
    void HelpButtonClick();

    // The path a file box's text stands for: the folder of its kind and ".wav" when the name
    // has no extension. Empty text: empty.
    static QString FileInFolder(const QString &folder, const QString &boxText);

    QLineEdit *Name;
    QRadioButton *KeyNumber;
    QRadioButton *KeyName;
    QLineEdit *Number;
    QLineEdit *RealName;
    QLineEdit *SoundFile;
    QPushButton *NewButton;
    QPushButton *BrowseButton;
    QLineEdit *PersonalGreeting;
    QPushButton *EditPersonalGreeting;
    QPushButton *BrowsePersonalGreetings;
    QRadioButton *TakeMessageButton;
    QRadioButton *HangupButton;
    QCheckBox *PagemeButton;
    QLineEdit *TimesCalled;
    QPushButton *RestTimesCalled;
    QPushButton *FlashTestButton;
    QPushButton *OKButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Cancel, Escape and the close box: result 2
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateButtons();
    void Browse(QLineEdit *box, const QString &folder);
    void CreateOrEdit(QLineEdit *box, const QString &folder);
    void Preview(QLineEdit *box, const QString &folder);

    std::unique_ptr<TWave> preview_;
};

// Runs the editor on a copy of the entry; on OK copies it back and returns true.
bool EditPhoneBookEntry(TPhoneBookEntry &entry, int mode, QWidget *parent = nullptr);

} // namespace veltrin
