// The setup dialog against the bytes of "VELTRIN.CNF": each page's controls are filled from the
// record and written back on OK; Cancel keeps only what acts at once; the checks of OK (area
// codes, passwords) and the modem list.

#include "settings/Setup.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/LineDevice.h"
#include "settings/Getpasswordcode.h"
#include "settings/Message.h"
#include "settings/Settings.h"
#include "settings/SetupLogic.h"
#include "settings/StringTable.h"
#include "speech/Speech.h"
#include "speech/Tsapi.h"
#include "support/Help.h"
#include "tests/testlib/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Copies the value's raw bytes in host byte order, so the expected bytes can be compared byte for
// byte with the saved file; U16 and F64 below do the same for 2 and 8 bytes.
QByteArray I32(qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }
QByteArray U16(quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); }
QByteArray F64(double v) { return QByteArray(reinterpret_cast<const char *>(&v), 8); }
// Builds a fixed-width text field: the text, then zero bytes up to size. For example, Text("99",
// 12) is the two digits followed by ten zero bytes. Text longer than size is cut to size.
QByteArray Text(const char *t, int size) {
    QByteArray b(t);
    b.resize(size, '\0');
    return b;
}

// Replaces the line device source with a factory that makes one ModemDevice on /dev/null for each
// name, in list order. Each time the source is called it builds fresh devices, so the dialog's
// modem search sees exactly these names.
void UseModems(const QStringList &names) {
    tapi::SetLineDeviceSource([names] {
        std::vector<std::unique_ptr<tapi::LineDevice>> out;
        for (const QString &n : names)
            out.push_back(
                std::make_unique<modem::ModemDevice>(n, QStringLiteral("/dev/null"), true, false));
        return out;
    });
}

// Each test starts from a default record that already has a local area code and names the first
// fake modem. Without the area code, OK would stop with the area-code prompt, as
// OkChecksAreaCodesAndPasswords shows.
class SetupDialog : public ::testing::Test {
protected:
    void SetUp() override {
        UseModems({QStringLiteral("Modem A"), QStringLiteral("Modem B")});
        SetDefaults(record);
        SetFieldText(record.LocalAreaCodes, QStringLiteral("713"));
        SetFieldText(record.ModemName, QStringLiteral("Modem A"));
        dialog = std::make_unique<TSetup>();
    }
    void TearDown() override {
        dialog.reset();
        // The dialog goes first, then the device source is emptied so no fake modem outlives the
        // test.
        tapi::SetLineDeviceSource([] { return std::vector<std::unique_ptr<tapi::LineDevice>>(); });
    }
    void Show() {
        // A null speech object means no engine, so the speech page shows its load text.
        dialog->SetSettings(&record, nullptr);
        dialog->show();
        // The modem search runs after the dialog is shown. Waiting for it to end makes
        // SelectPortBox hold the modems before a test reads it or presses OK.
        ASSERT_TRUE(WaitFor([&] { return !dialog->LookingForModems(); }));
    }
    // OK, then the record as the main window saves it.
    QByteArray OkAndSave() {
        // OK copies the controls into the record. Saving and reading the file back gives the exact
        // bytes a case checks.
        dialog->OKBtnClick();
        EXPECT_TRUE(SaveSettings(record));
        return ReadFile(QLatin1String(SettingsFileName));
    }
    TSettings record{};
    std::unique_ptr<TSetup> dialog;
};

// One edit on one control, and where its result lands in the saved file: name labels the failure,
// offset and bytes give the expected range.
struct PageCase {
    const char *name;
    std::function<void(TSetup &)> edit;
    int offset;
    QByteArray bytes;
};

// The flag bytes in the cases are the defaults with one bit changed. FlashCaller off clears 0x08:
// 0x1A gives 0x12. ConnectAtStartup sets 0x20: 0x3A. PageAlways and PageNever replace the low
// PageMode bits: 0x18 | 1 = 0x19, and 0x18. MaxItems is clamped into 5..200, so 500 stores 200 and
// 2 stores 5. RingsToAnswer index 0 stores 0 and index 3 stores 4.
TEST_F(SetupDialog, EveryPageWritesItsFieldsToTheFile) {
    // Defaults: byte 4 = PageMode 2 | FlashCaller | ShowToCallTab = 0x1A; byte 5 = 0xFE.
    const PageCase cases[] = {
        // General
        {"FlashCaller off", [](TSetup &d) { d.FlashCaller->setChecked(false); }, 4, "\x12"},
        {"FlashTime", [](TSetup &d) { d.FlashTime->setCurrentText("20"); }, 8, I32(20)},
        {"ConnectAtStartup", [](TSetup &d) { d.ConnectAtStartupButton->setChecked(true); }, 4,
         "\x3A"},
        {"MaxItems above 200", [](TSetup &d) { d.MaxItems->setText("500"); }, 32, I32(200)},
        {"MaxItems below 5", [](TSetup &d) { d.MaxItems->setText("2"); }, 32, I32(5)},
        {"MaxItems 50", [](TSetup &d) { d.MaxItems->setText("50"); }, 32, I32(50)},
        {"MinimizeToSysTray off", [](TSetup &d) { d.MinimizeToSysTray->setChecked(false); }, 5,
         "\xFC"},
        {"ShowHints off", [](TSetup &d) { d.ShowHints->setChecked(false); }, 5, "\xBE"},
        {"ShowToCallTab off", [](TSetup &d) { d.ShowToCallTab->setChecked(false); }, 4, "\x0A"},
        {"modem", [](TSetup &d) { d.SelectPortBox->setCurrentIndex(1); }, 1140,
         Text("Modem B", 80)},
        {"ring sound",
         [](TSetup &d) { d.SoundToPlayWhenPhoneRings->setText("Personal Sounds/bell.wav"); }, 372,
         Text("Personal Sounds/bell.wav", 260)},
        {"log file", [](TSetup &d) { d.LogFile->setText("calls.txt"); }, 3648,
         Text("calls.txt", 260)},
        // Paging
        {"PageAlways", [](TSetup &d) { d.PageAlways->setChecked(true); }, 4, "\x19"},
        {"PageNever", [](TSetup &d) { d.PageNever->setChecked(true); }, 4, "\x18"},
        {"Monday midnight",
         [](TSetup &d) {
             // Monday is day 1 and the hour grid is 24 bytes a day from 1256, so Monday hour 0 is
             // byte 1280. HourBoxClick copies the ticked box into the grid.
             d.DayOfWeekChange(1);
             d.HourBoxes[0]->setChecked(true);
             d.HourBoxClick();
         },
         1256 + 24, "\x01"},
        {"Saturday cleared",
         [](TSetup &d) {
             // Saturday is day 6. The ten bytes checked from hour 8 (1256 + 144 + 8) must all be
             // zero after the untick-all.
             d.DayOfWeekChange(6);
             d.SelectAllClick(false);
         },
         1256 + 6 * 24 + 8, QByteArray(10, '\0')},
        {"pager number", [](TSetup &d) { d.PagerNumber->setText("5551234,,"); }, 1048,
         Text("5551234,,", 80)},
        {"post-page number", [](TSetup &d) { d.PostPageNumber->setText("99"); }, 1128,
         Text("99", 12)},
        {"page wait", [](TSetup &d) { d.PageWait->setCurrentText("5"); }, 16, F64(5.0)},
        // Dialing
        {"area codes", [](TSetup &d) { d.LocalAreaCodes->setText("281,713"); }, 888,
         Text("281,713", 80)},
        {"ten digits", [](TSetup &d) { d.TenDigitDialing->setChecked(true); }, 4, "\x5A"},
        {"long distance", [](TSetup &d) { d.LongDistancePrefix->setText("1"); }, 968,
         Text("1", 80)},
        {"first minutes", [](TSetup &d) { d.FirstMinutesEdit->setText("30"); }, 3472, I32(30)},
        {"first cost", [](TSetup &d) { d.Cost1Edit->setText("0.25"); }, 3480, F64(0.25)},
        {"later cost", [](TSetup &d) { d.Cost2Edit->setText("0.05"); }, 3488, F64(0.05)},
        {"dial tone", [](TSetup &d) { d.WaitForDialtone->setChecked(true); }, 6, "\x04"},
        {"pre-dial", [](TSetup &d) { d.PreDialString->setText("9,"); }, 3908, Text("9,", 32)},
        // Security
        {"password",
         [](TSetup &d) {
             d.Password1->setText("Secret");
             d.Password2->setText("Secret");
         },
         1220, Text("Secret", 16)},
        {"stop listening unguarded", [](TSetup &d) { d.StopListening->setChecked(false); }, 5,
         "\xFA"},
        {"listen unguarded", [](TSetup &d) { d.ListenToMessages->setChecked(false); }, 5, "\x7E"},
        // AOL Users
        {"internet link", [](TSetup &d) { d.InternetLink->setText("/usr/bin/browser"); }, 112,
         Text("/usr/bin/browser", 260)},
        {"dropped link", [](TSetup &d) { d.FileDropped("/home/me/Desktop/net.desktop"); }, 112,
         Text("/home/me/Desktop/net.desktop", 260)},
        // Greetings
        {"never answer", [](TSetup &d) { d.RingsToAnswer->setCurrentIndex(0); }, 28, I32(0)},
        {"answer at 4", [](TSetup &d) { d.RingsToAnswer->setCurrentIndex(3); }, 28, I32(4)},
        {"message length", [](TSetup &d) { d.MaximumRecordTimeComboBox->setCurrentIndex(4); }, 1548,
         I32(4)},
        {"remote page", [](TSetup &d) { d.AllowRemotePage->setChecked(true); }, 4, "\x9A"},
        // Speech
        {"speak on call", [](TSetup &d) { d.SpeakOnCall->setChecked(true); }, 3636, "\x01"},
        {"speak on dial", [](TSetup &d) { d.SpeakOnDial->setChecked(true); }, 3636, "\x02"},
        {"pitch", [](TSetup &d) { d.SpeechPitchBar->setValue(150); }, 3638, U16(150)},
        {"speed", [](TSetup &d) { d.SpeechSpeedBar->setValue(200); }, 3640, U16(200)},
        {"speech text", [](TSetup &d) { d.SpeechText->setText("Hello"); }, 3556, Text("Hello", 80)},
        // Remote Access
        {"access code", [](TSetup &d) { d.MessagePasswordEdit->setText("1234"); }, 3450,
         Text("1234", 8)},
        {"remote speakerphone", [](TSetup &d) { d.RemoteSpeakerphone->setText("55"); }, 80,
         I32(55)},
        {"remote speakerphone off", [](TSetup &d) { d.RemoteSpeakerphone->setText(" "); }, 80,
         I32(0)},
        {"page in front", [](TSetup &d) { d.SetupTabs->setCurrentIndex(spSpeech); }, 76,
         I32(spSpeech)},
    };
    // OK wrote the previous case's edit into the record, so every case rebuilds the record and
    // shows the same dialog again. RemoteSpeakerphoneCode starts at 77, so a stored 0 proves the
    // blank box overwrote it.
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetDefaults(record);
        SetFieldText(record.LocalAreaCodes, QStringLiteral("713"));
        SetFieldText(record.ModemName, QStringLiteral("Modem A"));
        record.RemoteSpeakerphoneCode = 77;
        Show();
        c.edit(*dialog);
        const QByteArray file = OkAndSave();
        // The record's size is fixed. The farthest checked field, pre-dial at 3908 plus 32 bytes,
        // ends at 3940, inside the 3944.
        ASSERT_EQ(file.size(), 3944);
        // Comparing hex strings makes a mismatch print readable bytes.
        EXPECT_EQ(file.mid(c.offset, c.bytes.size()).toHex().toStdString(),
                  c.bytes.toHex().toStdString());
        // A hidden dialog means OK passed its checks and closed.
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(SetupDialog, ControlsShowTheRecord) {
    record.RingsToAnswer = 5;
    record.NextMessageKey = '*';
    record.FlashTime = 12;
    record.MaxItems = 77;
    record.PageMode = 0;
    // The stored tab index decides which page Show opens.
    record.SetupTabIndex = spRemoteAccess;
    SetFieldText(record.Password, QStringLiteral("pw"));
    SetFieldText(record.ModemName, QStringLiteral("Modem B"));
    Show();
    EXPECT_EQ(dialog->RingsToAnswer->currentText(), "5");
    EXPECT_EQ(dialog->NextMessageComboBox->currentIndex(), 10) << "a stored * is the last item";
    EXPECT_FALSE(dialog->NextMessageComboBox->isEnabled()) << "the remote keys cannot be changed";
    EXPECT_EQ(dialog->FlashTime->currentText(), "12");
    EXPECT_EQ(dialog->MaxItems->text(), "77");
    EXPECT_TRUE(dialog->PageNever->isChecked());
    EXPECT_EQ(dialog->SetupTabs->currentIndex(), int(spRemoteAccess));
    // Both boxes get the stored password, so OK's equality check passes when nothing is typed.
    EXPECT_EQ(dialog->Password1->text(), "pw");
    EXPECT_EQ(dialog->Password2->text(), "pw");
    EXPECT_EQ(dialog->Password1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->SelectPortBox->currentText(), "Modem B");
    // Two entries, one for each fake modem from SetUp.
    EXPECT_EQ(dialog->SelectPortBox->count(), 2);
    // Without an engine the speech page says how to load one.
    EXPECT_EQ(dialog->SpeechAble->text(), LoadStr(strSpeechLoad));
    EXPECT_TRUE(dialog->SpeechPitchBar->isHidden());
    EXPECT_TRUE(dialog->SpeechTestButton->isHidden());
    // MaxItems is clamped as the box is left.
    dialog->MaxItems->setText("500");
    dialog->MaxItemsExit();
    EXPECT_EQ(dialog->MaxItems->text(), "200");
}

// Shown without Show(), with a loaded engine, so the speech page shows its ready text and the
// pitch, speed and test controls.
TEST_F(SetupDialog, SpeechPageWithAnEngine) {
    record.SpeakOnCall = 1;
    TSpeech speech;
    ASSERT_EQ(speech.Load(record), TSpeech::lrLoaded);
    dialog->SetSettings(&record, &speech);
    dialog->show();
    dialog->SetupTabs->setCurrentIndex(spSpeech);
    EXPECT_EQ(dialog->SpeechAble->text(), LoadStr(strSpeechReady));
    EXPECT_TRUE(dialog->SpeechPitchBar->isVisible());
    EXPECT_TRUE(dialog->SpeechTestButton->isVisible());
    EXPECT_TRUE(dialog->SpeakOnCall->isChecked());
    EXPECT_EQ(dialog->SpeechPitchBar->minimum(), 90);
    EXPECT_EQ(dialog->SpeechSpeedBar->maximum(), 500);
    const QString shots = qEnvironmentVariable("VELTRIN_SCREENSHOTS");
    // A screenshot is taken only when the variable names a directory that exists or can be made.
    if (!shots.isEmpty() && QDir().mkpath(shots))
        dialog->grab().save(shots + "/05-setup-speech-engine.png");
    dialog->SpeechTestButtonClick();
    // Checked straight after the click, with no wait, so the test must have started speaking
    // synchronously.
    EXPECT_TRUE(speech.Engine()->Speaking()) << "the test speaks at once";
}

TEST_F(SetupDialog, CancelKeepsOnlyWhatActsAtOnce) {
    // The file saved before the dialog opens is the reference that Cancel must leave unchanged.
    ASSERT_TRUE(SaveSettings(record));
    const QByteArray before = ReadFile(QLatin1String(SettingsFileName));
    ASSERT_TRUE(WriteFile("DefaultGreetings", "Mine.wav\r\nOther.wav\r\n"));
    ASSERT_TRUE(WriteFile(MessagesFileName, QByteArray(12, '\0')));
    Show();
    // Tick all of Monday, then switch to Tuesday. Monday's hours stay only in the dialog's working
    // grid.
    dialog->DayOfWeekChange(1);
    dialog->SelectAllClick(true);
    dialog->DayOfWeekChange(2);
    EXPECT_TRUE(dialog->WorkingHours().Hour(1, 3)) << "Monday's ticks are kept in the working grid";
    dialog->PagerNumber->setText("123");
    dialog->Password1->setText("x");
    // Item 1 is "Other.wav", the second line of the list file.
    dialog->GreetingList->item(1)->setSelected(true);
    dialog->DeleteGreetingButtonClick();
    Prompts().OnDialog([](QDialog &) { return 1; }); // message 213: OK
    dialog->ResetMessagesClick();
    dialog->reject();

    // The dialog's bounds are not an edit; everything else is as it was.
    ASSERT_TRUE(SaveSettings(record));
    // Bytes 1532..1547, just before the message length at 1548, hold the dialog's bounds, which
    // are stored even on Cancel. The reference record has zeros there, so blanking them leaves
    // only real edits to compare.
    QByteArray now = ReadFile(QLatin1String(SettingsFileName));
    now.replace(1532, 16, QByteArray(16, '\0'));
    EXPECT_EQ(now, before);
    EXPECT_EQ(ReadFile("DefaultGreetings"), "Mine.wav\r\n") << "the greeting list acts at once";
    EXPECT_FALSE(QFile::exists(MessagesFileName)) << "Reset Messages acts at once";
}

TEST_F(SetupDialog, OkChecksAreaCodesAndPasswords) {
    // With no local area codes, every OK below raises message 210.
    SetFieldText(record.LocalAreaCodes, QString());
    Show();
    dialog->SetupTabs->setCurrentIndex(spGeneral);
    Prompts().OnDialog([](QDialog &) { return 1; }); // message 210: OK, specify them now
    // Answering OK to 210 keeps the dialog open and turns to the Dialing page.
    dialog->OKBtnClick();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->SetupTabs->currentIndex(), int(spDialing));

    // This answer stays in place for later OKs. Each one now skips the area codes and reaches the
    // password check.
    Prompts().OnDialog([](QDialog &) { return 2; }); // Cancel: go on without them
    dialog->Password1->setText("abc");
    dialog->Password2->setText("ABC");
    dialog->OKBtnClick();
    EXPECT_TRUE(dialog->isVisible()) << "letter case counts";
    EXPECT_EQ(dialog->SetupTabs->currentIndex(), int(spSecurity));
    EXPECT_TRUE(
        Prompts().MessageTexts().contains("Enter the same password in both password fields"));
    // A rejected OK stores no password in the record.
    EXPECT_EQ(FieldText(record.Password), QString()) << "nothing stored";

    Prompts().OnDialog([](QDialog &) { return 2; });
    dialog->Password1->clear();
    dialog->Password2->clear();
    dialog->OKBtnClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(FieldHasText(record.Password));
    // With both boxes empty, no password is kept, and the setup password check passes without
    // asking.
    EXPECT_TRUE(PasswordOk(record, paSetup)) << "no prompt afterwards";
}

TEST_F(SetupDialog, NoModemsStoresAnEmptyModemName) {
    // Swapped in after SetUp and before Show, so the search finds nothing and message 312 appears.
    UseModems({});
    Prompts().OnDialog([](QDialog &) { return 1; }); // message 312
    Show();
    EXPECT_EQ(dialog->SelectPortBox->currentText(), "No modems installed");
    EXPECT_FALSE(dialog->SelectPortBox->isEnabled());
    EXPECT_FALSE(dialog->ConnectAtStartupButton->isEnabled());
    EXPECT_FALSE(dialog->ModemInfoButton->isEnabled());
    const QByteArray file = OkAndSave();
    // The "No modems installed" placeholder is not stored; the 80-byte modem name at 1140 stays
    // all zeros.
    EXPECT_EQ(file.mid(1140, 80), QByteArray(80, '\0'));
}

TEST_F(SetupDialog, GreetingList) {
    Show();
    // No DefaultGreetings file exists yet, so the dialog writes the three defaults at once, before
    // any OK.
    ASSERT_EQ(dialog->GreetingList->count(), 3) << "a missing list gets the three defaults";
    EXPECT_EQ(ReadFile("DefaultGreetings"),
              "Default Greeting 1.wav\r\nDefault Greeting 2.wav\r\nDefault Greeting 3.wav\r\n");
    EXPECT_FALSE(dialog->DeleteGreetingButton->isEnabled());
    EXPECT_FALSE(dialog->NewGreetingButton->isEnabled()) << "no recorder window yet";
    // The chosen file lies in the Greetings folder under StartDir(); the list shows only its file
    // name.
    Prompts().AnswerFile(StartDir() + "/Greetings/Hello there.wav");
    dialog->AddGreetingButtonClick();
    EXPECT_EQ(dialog->GreetingList->item(3)->text(), "Hello there.wav");
    dialog->GreetingList->selectAll();
    EXPECT_TRUE(dialog->DeleteGreetingButton->isEnabled());
    dialog->DeleteGreetingButtonClick();
    EXPECT_EQ(dialog->GreetingList->count(), 0);
    // Deleting every greeting leaves the list empty, so OK shows the empty-list message. The file
    // keeps the added greeting, which was written as soon as it was added.
    dialog->OKBtnClick();
    EXPECT_TRUE(Prompts().MessageTexts().contains(LoadStr(strEmptyGreetingList)));
    EXPECT_EQ(ReadFile("DefaultGreetings"),
              "Default Greeting 1.wav\r\nDefault Greeting 2.wav\r\nDefault Greeting 3.wav\r\nHello "
              "there.wav\r\n")
        << "an empty list is never written";
}

TEST_F(SetupDialog, LogFileBrowserEmptiesTheFileOnYes) {
    Show();
    ASSERT_TRUE(WriteFile("calls.txt", "old calls"));
    Prompts().AnswerFile(StartDir() + "/calls.txt");
    // The file is chosen, then the question is answered No: the old log is kept.
    Prompts().AnswerMessage(IDNO);
    dialog->BrowseLogFilesClick();
    EXPECT_EQ(ReadFile("calls.txt"), "old calls");
    Prompts().AnswerFile(StartDir() + "/calls.txt");
    // Answering Yes empties the chosen log. The box then holds the full path.
    Prompts().AnswerMessage(IDYES);
    dialog->BrowseLogFilesClick();
    EXPECT_EQ(ReadFile("calls.txt"), "");
    EXPECT_EQ(dialog->LogFile->text(), StartDir() + "/calls.txt");
}

TEST(SetupLogic, EveryPageHasItsHelpTopic) {
    // Each page index below SetupPageCount must map to a topic the help form can turn into a valid
    // URL.
    for (int page = 0; page < SetupPageCount; ++page)
        EXPECT_TRUE(THelpForm::TopicUrl(SetupHelpTopic(page)).isValid())
            << SetupHelpTopic(page).toStdString();
}

TEST(SetupLogic, HelpTopicsAndBoxes) {
    EXPECT_EQ(SetupHelpTopic(spGeneral), "General_Setup");
    EXPECT_EQ(SetupHelpTopic(spSpeech), "Contents");
    EXPECT_EQ(SetupHelpTopic(spRemoteAccess), "Remote_Access_Setup");
    // Text that is not a number clamps to the lower bound 5.
    EXPECT_EQ(ClampMaxItems("abc"), 5);
    // Index is rings minus one, so 5 rings is index 4, and 0 rings (never answer) is index 0.
    EXPECT_EQ(RingsToAnswerIndex(5), 4);
    EXPECT_EQ(RingsToAnswerIndex(0), 0);
    EXPECT_EQ(RemoteKeyFromIndex(10), '*');
    // A blank box reads as 0, the stored value for "off".
    EXPECT_EQ(NumberFromBox("   "), 0);
}

} // namespace
