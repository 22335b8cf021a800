#pragma once

// Notices the owner may silence: the "Message" window with its "Remember my response" check
// box, and the answers remembered in "MESSAGES.MSG" (12-byte records, one per message id).

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace veltrin {

inline constexpr const char *MessagesFileName = "MESSAGES.MSG";

// One remembered answer, as stored: three little-endian 32-bit integers.
struct TMessageAnswer {
    std::int32_t MessageId;
    std::int32_t ShowAgain; // 0 = answer remembered, the message is not shown; 1 = show it
    std::int32_t Answer;    // 1 = OK, 2 = Cancel
};
static_assert(sizeof(TMessageAnswer) == 12);

// Button sets of ShowAppMessage.
enum : int { mbOkOnly = 0, mbOkCancel = 1 };

// The message that explains forgetting every answer; it is never remembered itself.
inline constexpr int ForgetAnswersMessageId = 213;

class TShowAppMessage : public QDialog {
    Q_OBJECT
public:
    // text empty: the string-table text of the id. buttons bit 0: OK and Cancel, else OK only.
    TShowAppMessage(int messageId, const QString &text, int buttons, bool rememberEnabled,
                    QWidget *parent = nullptr);

protected:
    void reject() override; // Cancel, Escape and the close box: result 2, nothing stored

private:
    void OKButtonClick();

    int messageId_;
    bool rememberEnabled_;
    QTextEdit *MessageText;
    QCheckBox *DontShowAgain;
    QPushButton *OKButton;
    QPushButton *CancelButton;
};

// The remembered answer, or shows the message and returns the window's result (1 OK, 2 Cancel).
int ShowAppMessage(int messageId, const QString &text, int buttons, QWidget *parent = nullptr);
// The remembered answer of a message, or -1 when none is remembered.
int LookUpAnswer(int messageId);
// Stores or replaces the record of its message id.
void StoreAnswer(const TMessageAnswer &answer);
// Asks with message 213; on OK every remembered answer is forgotten.
void ForgetAllAnswers(QWidget *parent = nullptr);

} // namespace veltrin
