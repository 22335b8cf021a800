// The phone book's windows: the entry editor "Add/Modify caller" and the Phone Book tab's list,
// tool buttons, popup menu, type-ahead, duplicate check, sorting, backup and restore.

#include "history/CallLog.h"
#include "phonebook/Getnewentry.h"
#include "phonebook/PhoneBookList.h"
#include "settings/Settings.h"
#include "support/Prompt.h"
#include "tests/testlib/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// Builds the entry through NewPhoneBookEntry, so every other field keeps that function's defaults,
// and then sets only the call count. Later checks rely on those defaults, for example the editor
// showing Take message for a fresh entry.
TPhoneBookEntry Entry(const char *display, const char *number, int calls = 0) {
    TPhoneBookEntry e =
        NewPhoneBookEntry(QString::fromLatin1(display), QString::fromLatin1(number));
    e.TimesCalled = calls;
    return e;
}

// Counts the records in the test prompt history whose kind matches. An empty text matches any
// text, so ShownCount("beep") counts every beep.
int ShownCount(const QString &kind, const QString &text = QString()) {
    int n = 0;
    for (const test::Shown &s : test::Prompts().History())
        if (s.kind == kind && (text.isEmpty() || s.text == text)) ++n;
    return n;
}

// Answers the next ShowAppMessage window with OK (1) or Cancel (2) and keeps its text.
void AnswerAppMessage(int result, QString *text = nullptr) {
    test::Prompts().OnDialog([result, text](QDialog &d) {
        // The text is read only when a pointer was given and the dialog has a child text box named
        // MessageText. Either way the given answer is returned.
        if (text)
            if (auto *t = d.findChild<QTextEdit *>(QStringLiteral("MessageText")))
                *text = t->toPlainText();
        return result;
    });
}

// ---- the entry editor ---------------------------------------------------------------------

class EntryEditor : public ::testing::Test {
protected:
    // The editor's Create buttons record into the Greetings and Personal Sounds folders under the
    // current directory, so both folders are made before each editor is built.
    void SetUp() override {
        QDir().mkdir("Greetings");
        QDir().mkdir("Personal Sounds");
        editor = std::make_unique<TGetNewName>();
    }
    // RecordSound is static, so without this reset a recorder set by one test would still be in
    // place for the next.
    void TearDown() override { TGetNewName::RecordSound = nullptr; }

    // Entry and Mode are set before show() because the editor fills its boxes when it is shown.
    // processEvents lets that showing finish before any checks run.
    void Show(const TPhoneBookEntry &entry, int mode) {
        editor->Entry = entry;
        editor->Mode = mode;
        editor->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TGetNewName> editor;
};

TEST_F(EntryEditor, ShowFillsTheBoxesCaptionsAndLimits) {
    TPhoneBookEntry e = Entry("Mom", "(713) 555-1234", 1234);
    SetFieldText(e.OriginalName, "JANE DOE");
    SetFieldText(e.PersonalGreeting, "C:\\Greetings\\mom.wav");
    e.Action = pbHangUp | pbPageMe;
    // Editing mode titles the window with the display name. A number key puts focus on the Name
    // box.
    Show(e, TGetNewName::Editing);

    EXPECT_EQ(editor->windowTitle(), "Editing Mom");
    EXPECT_EQ(editor->focusWidget(), editor->Name);
    EXPECT_EQ(editor->Name->maxLength(), 31);
    EXPECT_EQ(editor->Number->maxLength(), 31);
    EXPECT_EQ(editor->RealName->maxLength(), 34);
    EXPECT_EQ(editor->SoundFile->maxLength(), 259);
    EXPECT_EQ(editor->PersonalGreeting->maxLength(), 259);
    EXPECT_EQ(editor->Number->text(), "(713) 555-1234");
    EXPECT_EQ(editor->RealName->text(), "JANE DOE");
    // Only the file name of a stored greeting path is shown, so "C:\Greetings\mom.wav" appears as
    // "mom.wav".
    EXPECT_EQ(editor->PersonalGreeting->text(), "mom.wav");
    // The editor shows the raw count 1234, without the thousands separator that the list uses.
    EXPECT_EQ(editor->TimesCalled->text(), "1234");
    // A fresh entry is keyed by number, so the Number box is enabled and the caller-ID name box is
    // disabled.
    EXPECT_TRUE(editor->KeyNumber->isChecked());
    EXPECT_TRUE(editor->Number->isEnabled());
    EXPECT_FALSE(editor->RealName->isEnabled());
    EXPECT_TRUE(editor->HangupButton->isChecked());
    EXPECT_TRUE(editor->PagemeButton->isChecked());
    EXPECT_EQ(editor->HangupButton->text(), "Play greeting then hang up.");
    EXPECT_EQ(editor->EditPersonalGreeting->text(), "Edit");
    EXPECT_EQ(editor->EditPersonalGreeting->toolTip(), "Edit or play this greeting.");
    EXPECT_EQ(editor->NewButton->text(), "Create");
    EXPECT_EQ(editor->NewButton->toolTip(), "Create sound.");

    // Boxes changing update the buttons.
    editor->PersonalGreeting->clear();
    // Changing either box relabels the buttons. An empty greeting gives the hang-up choice its
    // plain caption and turns the greeting button into Create, while a filled sound box turns the
    // sound button into Edit.
    editor->SoundFile->setText("ring.wav");
    EXPECT_EQ(editor->HangupButton->text(), "Hang up.");
    EXPECT_EQ(editor->EditPersonalGreeting->text(), "Create");
    EXPECT_EQ(editor->EditPersonalGreeting->toolTip(), "Create a personal greeting.");
    EXPECT_EQ(editor->NewButton->text(), "Edit");
    EXPECT_EQ(editor->NewButton->toolTip(), "Edit or play this sound.");
    EXPECT_FALSE(editor->SoundFile->toolTip().isEmpty());

    // Switching the key moves the enabled box.
    editor->KeyName->click();
    EXPECT_FALSE(editor->Number->isEnabled());
    EXPECT_TRUE(editor->RealName->isEnabled());

    editor->hide();
    TPhoneBookEntry byName = Entry("Seller", "");
    // KeyType 1 keys the entry by caller-ID name. The RealName box therefore takes focus, and
    // Adding mode gives the longer title.
    byName.KeyType = 1;
    Show(byName, TGetNewName::Adding);
    EXPECT_EQ(editor->windowTitle(), "Adding Seller to the phonebook");
    EXPECT_TRUE(editor->KeyName->isChecked());
    EXPECT_EQ(editor->focusWidget(), editor->RealName);
    // Entry() leaves Action at NewPhoneBookEntry's default, which the editor shows as Take message
    // with Page me off.
    EXPECT_TRUE(editor->TakeMessageButton->isChecked());
    EXPECT_FALSE(editor->PagemeButton->isChecked());
}

TEST_F(EntryEditor, NumberBoxTakesDigitsParenthesesAndDashesOnly) {
    Show(Entry("X", ""), TGetNewName::Adding);
    // Each case types a string into an empty box and gives the text kept and the number of beeps.
    // Each rejected character beeps once, so "713 555" loses its space and beeps once.
    const struct {
        const char *typed;
        const char *kept;
        int beeps;
    } cases[] = {
        {"(713)555-1234", "(713)555-1234", 0},
        {"713a555", "713555", 1}, // the letter is cut, typing goes on after it
        {"713 555", "713555", 1},
        {"x", "", 1},
    };
    for (const auto &c : cases) {
        editor->Number->clear();
        // The prompt history is cleared for each case, so the beep count covers only that case's
        // string.
        test::Prompts().Reset();
        editor->Number->setFocus();
        QTest::keyClicks(editor->Number, QString::fromLatin1(c.typed));
        EXPECT_EQ(editor->Number->text(), c.kept) << c.typed;
        EXPECT_EQ(ShownCount("beep"), c.beeps) << c.typed;
    }
    // A letter typed in the middle takes everything after it along.
    editor->Number->setText("713555");
    // With the cursor at 3 in "713555", the rejected A also removes the trailing "555". That
    // leaves "713" with the cursor still at 3.
    editor->Number->setCursorPosition(3);
    QTest::keyClick(editor->Number, Qt::Key_A);
    EXPECT_EQ(editor->Number->text(), "713");
    EXPECT_EQ(editor->Number->cursorPosition(), 3);
    // Text set by the program is not filtered.
    editor->Number->setText("CALL-ME");
    EXPECT_EQ(editor->Number->text(), "CALL-ME");
}

TEST_F(EntryEditor, OkChecksTheKeyAndFillsTheEntry) {
    // Three spaces count as a blank number, so OK must refuse it.
    TPhoneBookEntry e = Entry("Mom", "   ");
    Show(e, TGetNewName::Editing);
    // When a check fails, OK keeps the window open, shows a message and puts focus back on the box
    // that failed.
    editor->OKButton->click();
    EXPECT_TRUE(editor->isVisible()) << "a blank number keeps the window open";
    EXPECT_EQ(test::Prompts().MessageTexts().last(),
              "You must enter a NUMBER to identify this caller");
    EXPECT_EQ(editor->focusWidget(), editor->Number);

    // After switching to a name key, the empty name box is the one that gets checked.
    editor->KeyName->click();
    editor->OKButton->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(test::Prompts().MessageTexts().last(),
              "You must enter the NAME to identify this caller");
    EXPECT_EQ(editor->focusWidget(), editor->RealName);

    editor->RealName->setText("MOM CELL");
    // A call count that is not an integer is refused with a conversion message that quotes the
    // text.
    editor->TimesCalled->setText("many");
    AnswerAppMessage(1);
    editor->OKButton->click();
    EXPECT_TRUE(editor->isVisible()) << "a call count that is no number keeps the window open";
    EXPECT_EQ(test::Prompts().MessageTexts().last(), "'many' is not a valid integer value");

    editor->TimesCalled->setText("7");
    editor->HangupButton->setChecked(true);
    editor->PagemeButton->setChecked(true);
    editor->SoundFile->setText("ring.wav");
    editor->PersonalGreeting->setText("go away.wav");
    // The count is taken before the click, so only dialogs raised by this OK are compared.
    int appMessages = ShownCount("dialog", "ShowAppMessage");
    AnswerAppMessage(1);
    editor->OKButton->click();
    EXPECT_FALSE(editor->isVisible());
    // An accepted OK closes with result 1 and writes every box back: key type, caller-ID name,
    // both sounds, both action bits and the count 7.
    EXPECT_EQ(editor->result(), 1);
    EXPECT_EQ(ShownCount("dialog", "ShowAppMessage"), appMessages + 1)
        << "a name key brings the note about exact caller-ID names";
    const TPhoneBookEntry &r = editor->Entry;
    EXPECT_EQ(r.KeyType, 1);
    EXPECT_STREQ(r.OriginalName, "MOM CELL");
    EXPECT_STREQ(r.NotifySound, "ring.wav");
    EXPECT_STREQ(r.PersonalGreeting, "go away.wav");
    EXPECT_EQ(r.Action, pbHangUp | pbPageMe);
    EXPECT_EQ(r.TimesCalled, 7);
}

TEST_F(EntryEditor, EscapeAndCancelLeaveTheEntryAlone) {
    TPhoneBookEntry e = Entry("Mom", "555");
    // This handler runs inside EditPhoneBookEntry's dialog. Pressing Escape after an edit must
    // leave e untouched and make the call return false.
    test::Prompts().OnDialog([](QDialog &d) {
        auto *dialog = static_cast<TGetNewName *>(&d);
        dialog->Name->setText("Changed");
        QTest::keyClick(dialog->Name, Qt::Key_Escape);
        return d.result();
    });
    EXPECT_FALSE(EditPhoneBookEntry(e, TGetNewName::Editing));
    EXPECT_STREQ(e.DisplayName, "Mom");
    // Cancel likewise returns false and changes nothing.
    test::Prompts().OnDialog([](QDialog &d) {
        static_cast<TGetNewName *>(&d)->CancelButton->click();
        return d.result();
    });
    EXPECT_FALSE(EditPhoneBookEntry(e, TGetNewName::Editing));
    // Only OK copies the changed display name back into e and makes the call return true.
    test::Prompts().OnDialog([](QDialog &d) {
        auto *dialog = static_cast<TGetNewName *>(&d);
        dialog->Name->setText("Mother");
        dialog->OKButton->click();
        return d.result();
    });
    EXPECT_TRUE(EditPhoneBookEntry(e, TGetNewName::Editing));
    EXPECT_STREQ(e.DisplayName, "Mother");
}

TEST_F(EntryEditor, CreateNamesANewGreetingAfterTheDisplayName) {
    QStringList recorded;
    // This recorder keeps each path relative to the current directory and writes a small file
    // there. The written file makes the next free-name search see Mom.wav as taken.
    TGetNewName::RecordSound = [&](QWidget *, const QString &path) {
        recorded << QDir(QDir::currentPath()).relativeFilePath(path);
        test::WriteFile(path, "RIFF");
        return true;
    };
    Show(Entry("Mom", "1"), TGetNewName::Adding);
    // With the greeting box empty, the button is Create. It names the file after the display name
    // plus ".wav", records it, fills the box and relabels itself Edit.
    editor->EditPersonalGreeting->click();
    EXPECT_EQ(editor->PersonalGreeting->text(), "Mom.wav");
    EXPECT_EQ(editor->EditPersonalGreeting->text(), "Edit");

    // A second entry with the same name gets the next free name.
    TGetNewName second;
    second.Entry = Entry("Mom", "2");
    second.show();
    second.EditPersonalGreeting->click();
    EXPECT_EQ(second.PersonalGreeting->text(), "Mom1.wav");

    // A name without extension is that name plus ".wav"; sounds go to their own folder.
    second.PersonalGreeting->setText("hello");
    // An existing name without an extension is recorded as that name plus ".wav", here
    // Greetings/hello.wav.
    second.EditPersonalGreeting->click();
    // The sound name comes from the display name with its folder parts dropped, so "../../evil" is
    // recorded as Personal Sounds/evil.wav.
    second.Name->setText("../../evil");
    second.NewButton->click();
    // recorded holds the paths in call order: the two greetings named by Create, the named
    // greeting, and then the sound.
    EXPECT_EQ(recorded, (QStringList{"Greetings/Mom.wav", "Greetings/Mom1.wav",
                                     "Greetings/hello.wav", "Personal Sounds/evil.wav"}));
    EXPECT_EQ(second.SoundFile->text(), "evil.wav");

    // The recorder not saving leaves the box as it was.
    TGetNewName::RecordSound = [](QWidget *, const QString &) { return false; };
    second.SoundFile->clear();
    second.NewButton->click();
    EXPECT_EQ(second.SoundFile->text(), "");

    // Without a recorder the name is simply chosen.
    TGetNewName::RecordSound = nullptr;
    second.Name->setText("");
    second.NewButton->click();
    // An empty display name falls back to the name "Sound.wav".
    EXPECT_EQ(second.SoundFile->text(), "Sound.wav");
}

TEST_F(EntryEditor, PreviewOfAMissingSoundSaysSo) {
    Show(Entry("Mom", "1"), TGetNewName::Editing);
    // Double-clicking the sound box tries to play it. A file that is not there gives a message
    // naming the box's text.
    editor->SoundFile->setText("missing.wav");
    QTest::mouseDClick(editor->SoundFile, Qt::LeftButton);
    EXPECT_EQ(test::Prompts().MessageTexts().last(), "Can't play \"missing.wav\"");
    // The reset button sets the call count box to 0.
    editor->RestTimesCalled->click();
    EXPECT_EQ(editor->TimesCalled->text(), "0");
}

// ---- the Phone Book tab ---------------------------------------------------------------------

class PhoneBookTab : public ::testing::Test {
protected:
    // SetDefaults fills the settings first. The window's second tab, Phone Book, holds the
    // toolbar, the label and the list, and TPhoneBookList is handed all of these.
    void SetUp() override {
        SetDefaults(settings);
        auto *layout = new QVBoxLayout(&window);
        tabs = new QTabWidget(&window);
        layout->addWidget(tabs);
        tabs->addTab(new QWidget, "Incoming Call History");
        tab = new QWidget;
        auto *tabLayout = new QVBoxLayout(tab);
        toolBar = new QToolBar(tab);
        label = new QLabel(tab);
        list = new QTreeWidget(tab);
        // There is one column per shown entry field, and ExtendedSelection lets the tests select
        // several rows at once.
        list->setColumnCount(7);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tabLayout->addWidget(toolBar);
        tabLayout->addWidget(label);
        tabLayout->addWidget(list);
        tabs->addTab(tab, "Phone Book");
        view = std::make_unique<TPhoneBookList>(
            book, settings, TPhoneBookControls{&window, tabs, tab, toolBar, label, list});
        // Connected reads the fixture flag, so tests can switch the modem state. CallEntry records
        // the display name of each entry that gets called.
        view->Hooks.Connected = [this] { return connected; };
        view->Hooks.CallEntry = [this](const TPhoneBookEntry &e) {
            called << FieldText(e.DisplayName);
        };
        window.resize(700, 400);
        window.show();
    }

    // Entries are added to the book, the book is saved, and then the view loads, so the list
    // matches what was saved. A failing ASSERT leaves only Fill, not the test.
    void Fill(std::initializer_list<TPhoneBookEntry> entries) {
        for (const TPhoneBookEntry &e : entries)
            book.AddOrUpdatePhoneBookItem(e);
        ASSERT_TRUE(book.SavePhoneBook());
        view->LoadPhoneBook();
    }

    // Returns the texts of one column for the top-level rows, in the order shown.
    QStringList Column(int column) const {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }

    // rows must not be empty, since its first row becomes the current item. NoUpdate stops
    // setCurrentItem from changing the selection just made.
    void Select(std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows)
            list->topLevelItem(r)->setSelected(true);
        list->setCurrentItem(list->topLevelItem(*rows.begin()), 0, QItemSelectionModel::NoUpdate);
    }

    TSettings settings{};
    TPhoneBook book;
    QWidget window;
    QTabWidget *tabs = nullptr;
    QWidget *tab = nullptr;
    QToolBar *toolBar = nullptr;
    QLabel *label = nullptr;
    QTreeWidget *list = nullptr;
    std::unique_ptr<TPhoneBookList> view;
    bool connected = false;
    QStringList called;
};

TEST_F(PhoneBookTab, RowsShowTheEntries) {
    TPhoneBookEntry e = Entry("Mom", "713-555-1234", 1234);
    SetFieldText(e.OriginalName, "JANE DOE");
    SetFieldText(e.PersonalGreeting, "mom.wav");
    SetFieldText(e.NotifySound, "ring.wav");
    e.Action = pbHangUp | pbPageMe;
    Fill({e});
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QStringList texts;
    for (int c = 0; c < 7; ++c)
        texts << list->topLevelItem(0)->text(c);
    // The columns run caller-ID name, display name, number, greeting, action, call count and
    // sound. The count gets a thousands separator, so 1234 shows as "1,234".
    EXPECT_EQ(texts, (QStringList{"JANE DOE", "Mom", "713-555-1234", "mom.wav",
                                  "play greeting& hang up& page me", "1,234", "ring.wav"}));

    // A call counted by the controller shows at once.
    TPhoneBookEntry *stored = book.Entry(0);
    // The stored entry is changed in place, and EntryChanged redraws its row. So 1234 + 1 shows as
    // "1,235" without a reload.
    ++stored->TimesCalled;
    book.EntryChanged(stored);
    EXPECT_EQ(list->topLevelItem(0)->text(pcCalled), "1,235");
}

TEST_F(PhoneBookTab, ButtonsAndMenuFollowTheSelection) {
    Fill({Entry("Alice", "1"), Entry("Bob", "2"), Entry("Carol", "3")});
    // With nothing selected, Edit, Delete and Call are off and their tips say why. The menu items
    // keep their plain captions.
    view->UpdatePhoneBookButtons();
    EXPECT_FALSE(view->EditPhoneBookItem->isEnabled());
    EXPECT_EQ(view->EditPhoneBookItem->toolTip(),
              "Can't edit because nothing is selected in the list");
    EXPECT_FALSE(view->DeletePhoneBookEntryButton->isEnabled());
    EXPECT_EQ(view->DeletePhoneBookEntryButton->toolTip(),
              "Can't delete anything because nothing is selected in the list");
    EXPECT_FALSE(view->CallPhoneBookEntryButton->isEnabled());
    view->UpdatePopupMenu();
    EXPECT_EQ(view->PhoneBookMenuCall->text(), "Call");
    EXPECT_EQ(view->PhoneBookMenuEdit->text(), "Edit...");
    EXPECT_EQ(view->PhoneBookMenuDelete->text(), "Delete");
    EXPECT_EQ(view->PhoneBookMenuCopy->text(), "Copy");
    EXPECT_FALSE(view->PhoneBookMenuEdit->isEnabled());

    Select({1});
    EXPECT_TRUE(view->EditPhoneBookItem->isEnabled());
    EXPECT_EQ(view->EditPhoneBookItem->toolTip(), "Edit \"Bob\"");
    EXPECT_EQ(view->DeletePhoneBookEntryButton->toolTip(), "Delete \"Bob\" from the phone book");
    // With one row selected but no modem, Call stays off with its own tip, while the Edit and
    // Delete tips name the entry.
    EXPECT_FALSE(view->CallPhoneBookEntryButton->isEnabled());
    EXPECT_EQ(view->CallPhoneBookEntryButton->toolTip(),
              "Can't call because you are not connected to a modem");
    // Connected is read only when the buttons are updated, so the update is run again after the
    // flag flips.
    connected = true;
    view->UpdatePhoneBookButtons();
    EXPECT_TRUE(view->CallPhoneBookEntryButton->isEnabled());
    EXPECT_EQ(view->CallPhoneBookEntryButton->toolTip(), "Call \"Bob\"");
    view->UpdatePopupMenu();
    EXPECT_EQ(view->PhoneBookMenuCall->text(), "Call \"Bob\"...");
    EXPECT_TRUE(view->PhoneBookMenuCall->isEnabled());
    EXPECT_EQ(view->PhoneBookMenuEdit->text(), "Edit \"Bob\"...");
    EXPECT_EQ(view->PhoneBookMenuDelete->text(), "Delete \"Bob\"");
    EXPECT_EQ(view->PhoneBookMenuCopy->text(), "Copy \"Bob\"");
    // Triggering Call hands the selected entry to the CallEntry hook.
    view->CallPhoneBookEntryButton->trigger();
    EXPECT_EQ(called, QStringList{"Bob"});

    // Selecting two rows switches every tip and caption to the plural wording.
    Select({0, 2});
    EXPECT_EQ(view->EditPhoneBookItem->toolTip(), "Edit all the selected phonebook entries");
    EXPECT_EQ(view->DeletePhoneBookEntryButton->toolTip(),
              "Delete all the selected phonebook entries");
    view->UpdatePopupMenu();
    EXPECT_EQ(view->PhoneBookMenuEdit->text(), "Edit Selected Phone Book Entries...");
    EXPECT_EQ(view->PhoneBookMenuDelete->text(), "Delete Selected Phone Book Entries");
    EXPECT_EQ(view->PhoneBookMenuCopy->text(), "Copy Selected Phone Book Entries");

    // Each selected row is copied as its seven column texts, joined by commas in column order.
    // Rows are joined by CR LF, with none after the last; blank fields stay empty and the count
    // shows as 0.
    view->CopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ",Alice,1,,,0,\r\n,Carol,3,,,0,");
}

TEST_F(PhoneBookTab, TypeAheadWrapsFromTheFocusedRow) {
    // The rows stay in the order added: Jim, Ann, Jane, Zed.
    Fill({Entry("Jim", "555"), Entry("Ann", "713"), Entry("Jane", "281"), Entry("Zed", "999")});
    Select({3});
    list->setFocus();
    // The search starts after the focused row and wraps. So J from Zed (row 3) lands on Jim (row
    // 0), and the next J lands on Jane (row 2).
    QTest::keyClick(list, Qt::Key_J);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0)) << "wrapped to the first J";
    QTest::keyClick(list, Qt::Key_J);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
    // A hit selects only the row that was found.
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem *>{list->topLevelItem(2)});
    // A digit matches numbers instead of names, so 7 finds Ann's 713.
    QTest::keyClick(list, Qt::Key_7);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1)) << "digits search the numbers";
    // Q matches nothing: the current row stays on Ann, but the selection is cleared.
    QTest::keyClick(list, Qt::Key_Q);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1)) << "nothing found: focus stays";
    EXPECT_TRUE(list->selectedItems().isEmpty());
}

TEST_F(PhoneBookTab, DuplicatesAreReportedAndSelected) {
    // The history tab is shown first so the test can check that finding a duplicate switches to
    // the Phone Book tab.
    tabs->setCurrentIndex(0);
    // The two Home numbers differ only in punctuation and spacing, yet they are reported as
    // duplicates, and CheckDuplicates returns 1 for them.
    Fill({Entry("Home", "(713) 555-1234"), Entry("Other", "1"), Entry("Home too", "713-555-1234")});
    EXPECT_EQ(view->CheckDuplicates(), 1);
    EXPECT_EQ(tabs->currentWidget(), tab);
    // The message puts \r between lines and \t between name and key. It lists each duplicate's
    // display name and key as stored.
    EXPECT_EQ(test::Prompts().MessageTexts().last(),
              "You have duplicate phone book entries.\rThe entries are:\rDisplay Name: \"Home\"\t"
              "Key: \"(713) 555-1234\"\rDisplay Name: \"Home too\"\tKey: \"713-555-1234\"\rThey "
              "have been highlighted in the phone book list if you wish to edit or remove them.");
    // Both duplicates are selected and the unrelated row is not.
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_FALSE(list->topLevelItem(1)->isSelected());
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
}

TEST_F(PhoneBookTab, AddEditAndDeleteSaveThePhoneBook) {
    int historyRefreshes = 0;
    view->Hooks.RefreshHistory = [&] { ++historyRefreshes; };
    // The Add button opens the editor with the number 111-111-1111 already filled in. This handler
    // renames the entry, changes its number and presses OK.
    test::Prompts().OnDialog([](QDialog &d) {
        auto *editor = static_cast<TGetNewName *>(&d);
        EXPECT_EQ(editor->Number->text(), "111-111-1111");
        editor->Name->setText("Aunt May");
        editor->Number->setText("555-0001");
        editor->OKButton->click();
        return d.result();
    });
    view->AddNewPhoneBookButton->trigger();
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(Column(pcDisplayName), QStringList{"Aunt May"});
    // This is the saved file after one entry is added. The same size is expected again below, once
    // one entry remains.
    EXPECT_EQ(test::ReadFile(PhoneBookFileName).size(), 668);
    // Each save asks the history view to refresh once.
    EXPECT_EQ(historyRefreshes, 1);
    // With entries in the book and no backup yet, the label shows the reminder.
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "You have not backed up your database");

    // Editing two rows in turn; Cancel on the second stops the walk but keeps the first.
    book.Clear();
    // The Clear just before this empties the book, so only B and C are listed.
    Fill({Entry("B", "2"), Entry("C", "3")});
    Select({0, 1});
    // The two handlers answer the two editor windows in turn. The first renames B and presses OK;
    // the second presses Cancel.
    test::Prompts().OnDialog([](QDialog &d) {
        static_cast<TGetNewName *>(&d)->Name->setText("B2");
        static_cast<TGetNewName *>(&d)->OKButton->click();
        return d.result();
    });
    test::Prompts().OnDialog([](QDialog &d) {
        static_cast<TGetNewName *>(&d)->CancelButton->click();
        return d.result();
    });
    // Edit walks the selected rows in order. The OK on B is saved before the Cancel on C ends the
    // walk.
    view->EditPhoneBookItem->trigger();
    EXPECT_EQ(Column(pcDisplayName), (QStringList{"B2", "C"}));
    // A fresh book loaded from disk shows that the first edit was written to the file.
    TPhoneBook reread;
    reread.LoadPhoneBook();
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_STREQ(reread.Entry(0)->DisplayName, "B2");

    // Delete asks first; Cancel keeps the rows.
    Select({0, 1});
    QString asked;
    // Answer 2 is Cancel. The question uses the plural wording because two rows are selected.
    AnswerAppMessage(2, &asked);
    view->DeletePhoneBookEntryButton->trigger();
    EXPECT_EQ(asked, "Delete all selected phone book entries?");
    EXPECT_EQ(book.Count(), 2);
    Select({1});
    AnswerAppMessage(1, &asked);
    // The Delete key acts like the button. With one row selected the question names it, and OK
    // removes it and saves.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(asked, "Delete \"C\" from the phone book");
    EXPECT_EQ(Column(pcDisplayName), QStringList{"B2"});
    EXPECT_EQ(test::ReadFile(PhoneBookFileName).size(), 668);
}

TEST_F(PhoneBookTab, HeaderClicksSortAndTheFileFollows) {
    // The call counts are 2, 50 and 0.
    Fill({Entry("Few", "1", 2), Entry("Most", "2", 50), Entry("None", "3", 0)});
    // The first click on the Called header sorts from high to low and stores the column in the
    // settings. A second click on the same header reverses the order.
    list->header()->sectionClicked(pcCalled);
    EXPECT_EQ(Column(pcDisplayName), (QStringList{"Most", "Few", "None"}));
    EXPECT_EQ(settings.PhoneBookSortColumn, pcCalled);
    list->header()->sectionClicked(pcCalled);
    EXPECT_EQ(Column(pcDisplayName), (QStringList{"None", "Few", "Most"}));
    // Saving writes the entries in the order shown, so the reread file starts with None.
    view->SavePhoneBook();
    TPhoneBook reread;
    reread.LoadPhoneBook();
    EXPECT_STREQ(reread.Entry(0)->DisplayName, "None");

    // Showing the tab sorts by the stored column again.
    settings.PhoneBookSortColumn = pcDisplayName;
    // A set down flag for the display name sorts names from Z to A, so showing the tab gives None,
    // Most, Few.
    settings.PhoneBookSortDown[pcDisplayName] = 1;
    // Leaving the tab and coming back shows it again, which re-sorts the list.
    tabs->setCurrentIndex(0);
    tabs->setCurrentWidget(tab);
    EXPECT_EQ(Column(pcDisplayName), (QStringList{"None", "Most", "Few"}));
}

TEST_F(PhoneBookTab, BackupAndRestore) {
    // An empty book hides the reminder label and disables Backup.
    Fill({});
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(view->BackupPhoneBookButton->isEnabled());

    Fill({Entry("Alice", "1"), Entry("Bob", "2")});
    EXPECT_TRUE(view->BackupPhoneBookButton->isEnabled());
    EXPECT_EQ(label->text(), "You have not backed up your database");
    // Kept so the backup and the restored file can be compared byte for byte.
    const QByteArray original = test::ReadFile(PhoneBookFileName);

    QDir().mkdir("backups");
    const QString backup = test::StartDir() + "/backups/mine";
    // The file prompt returns a path without an extension, and the backup adds ".pbb".
    test::Prompts().AnswerFile(backup);
    QString told;
    AnswerAppMessage(1, &told);
    view->BackupPhoneBookButton->trigger();
    EXPECT_EQ(test::ReadFile("backups/mine.pbb"), original);
    EXPECT_EQ(told, "Backup phonebook has been saved to\n\"" + backup + ".pbb\"");
    // The backup time is the manual test clock's reading when the backup ran. The backup folder is
    // stored in the LastPhoneBkDir registry setting.
    EXPECT_EQ(settings.LastBackupTime, 1'700'000'000);
    EXPECT_EQ(RegistrySetting("LastPhoneBkDir", {}, false), test::StartDir() + "/backups");
    // After a backup, the label shows the backup time instead of the reminder.
    EXPECT_TRUE(label->text().startsWith("Last backup: ")) << label->text().toStdString();

    // A failed backup says so and leaves the time alone.
    test::TestClock().Advance(100);
    // The clock has moved on by 100, so any time written by this backup would differ. The folder
    // does not exist, so the save fails and the message says so.
    test::Prompts().AnswerFile(test::StartDir() + "/no/such/folder/x.pbb");
    AnswerAppMessage(1, &told);
    view->BackupPhoneBookButton->trigger();
    EXPECT_TRUE(told.startsWith("There was an error saving the backup to"));
    EXPECT_EQ(settings.LastBackupTime, 1'700'000'000);

    // Restore: the file comes back byte for byte and the list is reloaded.
    Select({0});
    // OK to the delete question leaves one row, so the restore has something to bring back.
    AnswerAppMessage(1);
    view->DeletePhoneBookEntryButton->trigger();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    test::Prompts().AnswerFile(test::StartDir() + "/backups/mine.pbb");
    // Restoring copies the chosen file over the phone book file and reloads the list.
    view->RestorePhoneBookButton->trigger();
    EXPECT_EQ(test::Prompts().MessageTexts().last(), "The backup database has been restored");
    EXPECT_EQ(test::ReadFile(PhoneBookFileName), original);
    EXPECT_EQ(Column(pcDisplayName), (QStringList{"Alice", "Bob"}));

    // A file that is not a phone book: whatever whole entries it holds, and a working list.
    ASSERT_TRUE(test::WriteFile("backups/junk.pbb", QByteArray(1500, '\x7f')));
    test::Prompts().AnswerFile(test::StartDir() + "/backups/junk.pbb");
    view->RestorePhoneBookButton->trigger();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    Select({0});
    view->UpdatePopupMenu();
    EXPECT_TRUE(view->PhoneBookMenuEdit->isEnabled());

    // A restore that fails leaves the phone book alone.
    test::Prompts().AnswerFile(test::StartDir() + "/backups/missing.pbb");
    // A missing file shows an error and leaves the 1500-byte file from the last restore in place.
    view->RestorePhoneBookButton->trigger();
    EXPECT_EQ(test::Prompts().MessageTexts().last(), "There was an error restoring the database");
    EXPECT_EQ(test::ReadFile(PhoneBookFileName).size(), 1500);
}

TEST_F(PhoneBookTab, HistoryCommandsAddEditAndBlock) {
    // A history record holding only a caller-ID name and a number.
    TCallRecord call{};
    SetFieldText(call.CallerName, "PUSHY SELLER");
    SetFieldText(call.Number, "800-555-0000");
    // BlockCaller opens the editor keyed by the caller-ID name with Hang up chosen. OK adds the
    // entry with Hang up as its only action.
    test::Prompts().OnDialog([](QDialog &d) {
        auto *editor = static_cast<TGetNewName *>(&d);
        EXPECT_TRUE(editor->KeyName->isChecked());
        EXPECT_TRUE(editor->HangupButton->isChecked());
        EXPECT_EQ(editor->RealName->text(), "PUSHY SELLER");
        editor->OKButton->click();
        return d.result();
    });
    AnswerAppMessage(1); // the note about name keys
    EXPECT_TRUE(view->BlockCaller(call));
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Entry(0)->Action, pbHangUp);
    // The new entry is then found again for the same call.
    EXPECT_EQ(book.FindPhoneBookEntry(call), book.Entry(0));

    // Known caller: edited. Unknown caller: added by number.
    TCallRecord other{};
    SetFieldText(other.CallerName, "JANE");
    SetFieldText(other.Number, "713-555-1234");
    QStringList titles;
    // Records each editor's title and presses OK.
    auto ok = [&titles](QDialog &d) {
        titles << d.windowTitle();
        static_cast<TGetNewName *>(&d)->OKButton->click();
        return d.result();
    };
    // Handlers and the answer are queued in the order the windows appear: the editor for the known
    // caller, the name-key note, then the editor for the new caller.
    test::Prompts().OnDialog(ok);
    AnswerAppMessage(1); // the first is keyed by name
    test::Prompts().OnDialog(ok);
    view->EditCallers({&call, &other});
    EXPECT_EQ(titles, (QStringList{"Editing PUSHY SELLER", "Adding JANE to the phonebook"}));
    ASSERT_EQ(book.Count(), 2);
    // The unknown caller is added keyed by number, and the caller-ID name is kept in the entry.
    EXPECT_EQ(book.Entry(1)->KeyType, 0);
    EXPECT_STREQ(book.Entry(1)->OriginalName, "JANE");

    // A new call's name, and the caller-ID name stored in an entry that had none.
    TPhoneBookEntry noName = Entry("Grandpa", "212-555");
    book.AddOrUpdatePhoneBookItem(noName);
    TCallRecord grandpa{};
    SetFieldText(grandpa.CallerName, "J SMITH");
    SetFieldText(grandpa.Number, "212-555-9999");
    // A call from 212-555-9999 is given this entry's display name, and the call's caller-ID name
    // is stored in that entry.
    EXPECT_EQ(view->NameForNewCall(grandpa), "Grandpa");
    EXPECT_STREQ(book.Entry(2)->OriginalName, "J SMITH");
}

} // namespace
