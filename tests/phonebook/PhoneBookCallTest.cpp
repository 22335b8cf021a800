// Whole calls through the program and the simulated line, decided by the phone book: a blocked
// caller, and a caller with a personal greeting and a notify sound. Also the main window's
// loading and saving of the phone book.

#include "phonebook/PhoneBook.h"
#include "phonebook/PhoneBookList.h"
#include "platform/wave/WaveApi.h"
#include "tests/e2e/E2eSupport.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The in-memory bytes of one entry, which is the form the phone book file stores, entry after
// entry.
QByteArray Bytes(const TPhoneBookEntry &e) {
    return QByteArray(reinterpret_cast<const char *>(&e), sizeof e);
}

TPhoneBookEntry Entry(const char *display, const char *number) {
    return NewPhoneBookEntry(QString::fromLatin1(display), QString::fromLatin1(number));
}

// The tone of a captured playback, from its zero crossings.
double CapturedFrequency(const QString &path) {
    const MessageFile m = ReadMessageFile(path);
    // Unreadable files, fewer than 100 samples, or a rate of 0 give 0, which also avoids dividing
    // by a zero rate.
    if (!m.ok || m.samples.size() < 100 || m.rate == 0) return 0;
    int crossings = 0;
    for (size_t i = 1; i < m.samples.size(); ++i)
        if ((m.samples[i - 1] < 0) != (m.samples[i] < 0)) ++crossings;
    // A sine crosses zero twice per cycle, so crossings / 2 per second of audio is the frequency.
    // For example, one second at 8000 samples per second of a 1200 Hz tone gives about 2400
    // crossings, hence 1200.
    return crossings / 2.0 / (double(m.samples.size()) / m.rate);
}

class PhoneBookCall : public E2eCall {
protected:
    // Writes the entries back to back as the phone book file, so the program loads them when it
    // starts.
    void WritePhoneBook(std::initializer_list<TPhoneBookEntry> entries) {
        QByteArray bytes;
        for (const TPhoneBookEntry &e : entries)
            bytes += Bytes(e);
        ASSERT_TRUE(WriteFile(PhoneBookFileName, bytes));
    }
    // The name column of ListView1's first row, or an empty string when the list has no rows.
    QString TopRowName() const {
        return form->ListView1->topLevelItemCount() ? form->ListView1->topLevelItem(0)->text(hcName)
                                                    : QString();
    }
};

TEST_F(PhoneBookCall, BlockedCallerHearsTheGreetingAndIsHungUpWithoutAMessage) {
    QDir().mkpath("Greetings");
    // The greeting is a one-second 750 Hz tone. Hearing 750 is how the test knows this greeting
    // was played.
    ASSERT_TRUE(WriteWav("Greetings/Go Away.wav", Tone(750, 11025, 1.0)));
    TPhoneBookEntry blocked = Entry("Pushy Seller", "713-555-1234");
    SetFieldText(blocked.PersonalGreeting, "Go Away.wav");
    blocked.Action = pbHangUp;
    // The blocked entry is second, so it sits at row 1 of the phone book list.
    WritePhoneBook({Entry("Someone Else", "212"), blocked});
    settings.RingsToAnswer = 0; // only the phone book answers this call
    StartAndConnect();
    ASSERT_EQ(form->PhoneBookList->topLevelItemCount(), 2) << "loaded at start";

    linesim::IncomingCall c = Caller();
    // Bounds how long the simulated caller stays, in case the program never hangs up.
    c.hangupAfter = 20;
    ASSERT_TRUE(RunCall(c));
    EXPECT_TRUE(ended->answered);
    EXPECT_EQ(ended->ended, "host-hangup");
    EXPECT_TRUE(Heard(750, 0.8)) << HeardList().toStdString();
    // 600 is the default greeting's tone and 933 the beep, as the messages of these checks say.
    EXPECT_FALSE(Heard(600)) << "not the default greeting: " << HeardList().toStdString();
    EXPECT_FALSE(Heard(933)) << "no beep, no message: " << HeardList().toStdString();
    EXPECT_TRUE(MessageFiles().isEmpty());

    // The head of the call log is this call's record.
    const TCallRecord &r = calls->CallLog().Head()->Record;
    EXPECT_TRUE(r.Result & crHungUp);
    EXPECT_FALSE(r.Result & crTookMessage);
    // The history row shows the phone book's display name, not the caller-ID name.
    EXPECT_EQ(TopRowName(), "Pushy Seller");
    EXPECT_EQ(form->PhoneBookList->topLevelItem(1)->text(pcCalled), "1");
    EXPECT_EQ(form->PhoneBookList->topLevelItem(1)->text(pcOriginalName), "JOHN DOE")
        << "the caller-ID name fills the entry's empty original name";

    // Saved at exit, with the call counted.
    form.reset();
    TPhoneBook reread;
    ASSERT_EQ(reread.LoadPhoneBook(), 2);
    EXPECT_EQ(reread.Entry(1)->TimesCalled, 1);
}

TEST_F(PhoneBookCall, PersonalGreetingAndNotifySoundAreThisCallersOwn) {
    QTemporaryDir capture;
    // Playback on the computer is captured as wav files in the temporary folder.
    // ResetAudioSelection makes the new setting take effect.
    qputenv("VELTRIN_AUDIO", ("capture:" + capture.path()).toLocal8Bit());
    wave::ResetAudioSelection();
    struct Restore {
        // Runs even when an ASSERT leaves the test early, so later tests get the null audio output
        // back.
        ~Restore() {
            qputenv("VELTRIN_AUDIO", "null");
            wave::ResetAudioSelection();
        }
    } restore;

    QDir().mkpath("Greetings");
    QDir().mkpath("Personal Sounds");
    ASSERT_TRUE(WriteWav("Greetings/For Mom.wav", Tone(750, 11025, 1.0)));
    ASSERT_TRUE(WriteWav("Personal Sounds/chime.wav", Tone(1200, 11025, 0.5)));
    TPhoneBookEntry mom = Entry("Mom", "");
    // Key type 1 matches by caller-ID name. "JOHN*" matches the simulated caller's name, and the
    // empty number plays no part.
    mom.KeyType = 1;
    SetFieldText(mom.OriginalName, "JOHN*");
    SetFieldText(mom.PersonalGreeting, "For Mom.wav");
    SetFieldText(mom.NotifySound, "chime.wav");
    WritePhoneBook({mom});
    settings.RingSound[0] = '\0'; // only the caller's own sound is played
    StartAndConnect();

    linesim::IncomingCall c = Caller();
    // 2 bytes × 8000 samples × 3 s of silence, then a two-second 440 Hz tone, gives the caller
    // something to leave as a message.
    const QByteArray speech = QByteArray(2 * 8000 * 3, '\0') + Tone(440, 8000, 2.0, 0.5);
    // The audio holds 16-bit samples, so its length is half the byte count before the bytes are
    // copied in.
    c.audio.resize(int(speech.size() / 2));
    std::memcpy(c.audio.data(), speech.constData(), size_t(speech.size()));
    ASSERT_TRUE(RunCall(c));
    EXPECT_TRUE(ended->answered);
    EXPECT_TRUE(Heard(750, 0.8)) << HeardList().toStdString();
    EXPECT_FALSE(Heard(600)) << HeardList().toStdString();
    EXPECT_GE(TimesHeard(933), 1) << "a message is taken: " << HeardList().toStdString();
    EXPECT_EQ(TopRowName(), "Mom");
    EXPECT_EQ(MessageFiles().size(), 1);

    QStringList tones;
    bool chime = false;
    // The chime counts as played when any captured file's tone is within 30 Hz of 1200.
    for (const QString &f : QDir(capture.path()).entryList({"*.wav"}, QDir::Files)) {
        const double hz = CapturedFrequency(capture.path() + "/" + f);
        tones << QString::number(hz);
        if (std::abs(hz - 1200) < 30) chime = true;
    }
    EXPECT_TRUE(chime) << "the notify sound was played on the computer: "
                       << tones.join(' ').toStdString();
}

TEST_F(PhoneBookCall, StartLoadsNamesIntoTheHistoryAndTheTabShowsTheReminder) {
    // A call from before the phone book knew the caller.
    TCallRecord old{};
    SetFieldText(old.CallerName, "JOHN DOE");
    SetFieldText(old.Number, "713-555-1234");
    SetFieldText(old.WhenText, "then");
    // An hour old, stored in the record's 32-bit time field.
    old.CallTime = std::int32_t(QDateTime::currentSecsSinceEpoch() - 3600);
    // The call log file holds raw records, like the phone book file, so one record's bytes make a
    // one-call history.
    ASSERT_TRUE(
        WriteFile(CallLogFileName, QByteArray(reinterpret_cast<const char *>(&old), sizeof old)));
    WritePhoneBook({Entry("Johnny", "713-555")});
    // Saved so the new window starts from these settings.
    ASSERT_TRUE(SaveSettings(settings));
    form = std::make_unique<TMainForm>();
    form->show();
    // The prefix key "713-555" matches the old call's number, so the name shown in the history
    // comes from the phone book.
    EXPECT_EQ(TopRowName(), "Johnny");
    form->PageControl1->setCurrentWidget(form->PhoneBookTab);
    // Visible only once the phone book tab is the current page.
    EXPECT_TRUE(form->LastBackupLabel->isVisible());
    EXPECT_EQ(form->LastBackupLabel->text(), "You have not backed up your database");
    auto *backup = form->findChild<QAction *>("BackupPhoneBookButton");
    ASSERT_TRUE(backup);
    EXPECT_TRUE(backup->isEnabled());
}

} // namespace
