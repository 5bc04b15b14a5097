/*
 * Runs a ProfilesDialog over a ProfileStore in a temporary folder and works it as a user would: it
 * finds controls by object name, clicks, types and moves the focus. Open fills the store and shows
 * the dialog; after that the tests look at the widgets, at the store in memory, or through Stored
 * at what has reached the files. A message box blocks its caller in an event loop of its own, so a
 * timer has to be set before the step that raises it. Focus depends on an active window, which is
 * why Open waits for one.
 */
#include "mainwindow/profiles_dialog.h"
#include "profiles/profile_store.h"
#include "wait_until.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(NormalizeMac, Rules)
{
    using R = ProfilesDialog::MacResult;
    // Separators may be colons, hyphens or absent, and an empty entry stands for the all-zero
    // address. Eleven digits fail on length with or without separators. The "+1" row matters
    // because number parsers commonly accept a sign, so the pair has to be checked as two
    // hexadecimal digits.
    struct Case {
        const char* typed;
        R result;
        const char* text; // normalized text, or the pair that is not hexadecimal
    } cases[] = {
        {"", R::Ok, "00:00:00:00:00:00"},
        {"001122aabbcc", R::Ok, "00:11:22:AA:BB:CC"},
        {"00-11-22-aa-bb-cc", R::Ok, "00:11:22:AA:BB:CC"},
        {"0a:1b:2c:3d:4e:5f", R::Ok, "0A:1B:2C:3D:4E:5F"},
        {"00:11:22:33:44:5", R::WrongLength, ""},
        {"00112233445", R::WrongLength, ""},
        {"zz:11:22:33:44:55", R::NotHex, "zz"},
        {"+1:11:22:33:44:55", R::NotHex, "+1"},
    };
    for (const Case& c : cases) {
        QString normalized, bad;
        EXPECT_EQ(ProfilesDialog::NormalizeMac(QString::fromLatin1(c.typed), &normalized, &bad),
                  c.result)
            << c.typed;
        // The two output strings belong to different results: the normalized text goes with Ok and
        // the bad pair with NotHex. For a wrong length neither is looked at.
        if (c.result == R::Ok) {
            EXPECT_EQ(normalized, QLatin1String(c.text)) << c.typed;
        } else if (c.result == R::NotHex) {
            EXPECT_EQ(bad, QLatin1String(c.text)) << c.typed;
        }
    }
}

// Fields not named here keep the defaults of ConnectionProfile, such as the Toppy port 1413 that a
// later test expects to see.
ConnectionProfile Named(const QString& name, quint32 hash = 0)
{
    ConnectionProfile p;
    p.profileName = name;
    p.pwdHash = hash;
    return p;
}

class ProfilesDialogTest : public ::testing::Test {
protected:
    // No INI is created, so the registry file is the store until a test exports.
    ProfilesDialogTest()
        : store(dir.filePath(QStringLiteral("KaveloProfiles.ini")),
                dir.filePath(QStringLiteral("Kavelo.reg")))
    {
    }
    // With saved false the list exists in memory alone and the files stay untouched, which suits
    // tests that look at the widgets. It may be called repeatedly in one test; each call replaces
    // the previous dialog.
    void Open(const QList<ConnectionProfile>& profiles, bool saved = true)
    {
        store.SetProfiles(profiles);
        if (saved) {
            ASSERT_TRUE(store.SaveAllProfiles());
        }
        dialog = std::make_unique<ProfilesDialog>(store);
        dialog->show();
        dialog->activateWindow();
        // The focus tests need this wait: a widget in an inactive window does not receive the
        // keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    template <typename T> T* W(const char* name) const
    {
        T* w = dialog->findChild<T*>(QLatin1String(name));
        // Records which control is missing before the caller goes on with a null pointer.
        if (!w) {
            ADD_FAILURE() << "no control " << name;
        }
        return w;
    }
    // Returns after the click has been handled, including the time a message box raised by it
    // stays open.
    void Click(const char* button) { QTest::mouseClick(W<QPushButton>(button), Qt::LeftButton); }
    void Select(int row) { W<QListWidget>("ListBox_Profiles")->setCurrentRow(row); }
    // Answers the next message box with OK and keeps its text.
    void AnswerNextBox()
    {
        boxText.clear();
        // Has to be called before the step that raises the box. That step does not return while
        // the box is open, and the timer is served by the box's own event loop.
        QTimer::singleShot(0, [this] { AnswerBox(); });
    }
    void AnswerBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up yet, for instance when the check runs some time after a focus
        // change, so this tries again every 10 ms until one appears.
        if (!box) {
            QTimer::singleShot(10, [this] { AnswerBox(); });
            return;
        }
        // The text is copied first, because the box may be destroyed once it has been accepted.
        boxText = box->text();
        box->accept();
    }
    // Reads the files through a separate store, so changes that exist only in the dialog or in the
    // shared store object do not show here.
    QList<ConnectionProfile> Stored()
    {
        ProfileStore reread(store.ProfilesIniPath(), store.RegistryFile());
        reread.LoadAllProfiles();
        return reread.Profiles();
    }

    // The order of the members matters: the folder must exist before the store takes its paths
    // from it, and on destruction the dialog goes before the store it works on.
    QTemporaryDir dir;
    ProfileStore store;
    std::unique_ptr<ProfilesDialog> dialog;
    QString boxText;
};

TEST_F(ProfilesDialogTest, FormHasItsCaptionSizeAndControls)
{
    Open({Named(QStringLiteral("a"))});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kavelo - Connection Profiles"));
    EXPECT_EQ(W<QWidget>("ClientArea")->size(), QSize(445, 547));
    QStringList menu;
    for (QAction* a : dialog->MenuBar()->actions().first()->menu()->actions())
        menu << a->text();
    EXPECT_EQ(menu, QStringList({"Export to INI", "Import from INI", "Delete INI"}));
    EXPECT_EQ(W<QComboBox>("ComboBox_PowerOnMode")->itemText(0),
              QStringLiteral("Same as normal mode"));
    EXPECT_EQ(W<QComboBox>("ComboBox_PowerOnMode")->count(), 6);
    EXPECT_EQ(W<QLineEdit>("Edit_KaveloPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(ProfilesDialogTest, EnabledStateFollowsTheNumberOfProfiles)
{
    // The last remaining profile cannot be deleted, so with one profile the fields are enabled
    // while Delete is not.
    struct Case {
        int profiles;
        bool fields;
        bool del;
    } cases[] = {{0, false, false}, {1, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        QList<ConnectionProfile> list;
        for (int i = 0; i < c.profiles; ++i) {
            list << Named(QString::number(i));
            list.last().tfirInUse = true; // otherwise the TFIR controls stay off
        }
        Open(list, false);
        EXPECT_EQ(W<QLineEdit>("Edit_ToppyIP")->isEnabled(), c.fields) << c.profiles;
        EXPECT_EQ(W<QComboBox>("ComboBox_RemoteMode")->isEnabled(), c.fields) << c.profiles;
        EXPECT_EQ(W<QCheckBox>("CheckBox_TFIRInUse")->isEnabled(), c.fields) << c.profiles;
        EXPECT_EQ(W<QPushButton>("Button_SaveChanges")->isEnabled(), c.fields) << c.profiles;
        EXPECT_EQ(W<QPushButton>("Button_ProfileDelete")->isEnabled(), c.del) << c.profiles;
        EXPECT_TRUE(W<QPushButton>("Button_ProfileNew")->isEnabled());
        EXPECT_TRUE(W<QPushButton>("Button_OK")->isEnabled());
    }
}

TEST_F(ProfilesDialogTest, NewIsDisabledAtOneHundredProfiles)
{
    QList<ConnectionProfile> list;
    for (int i = 0; i < ProfileStore::kMaxProfiles; ++i)
        list << Named(QString::number(i));
    Open(list, false);
    EXPECT_FALSE(W<QPushButton>("Button_ProfileNew")->isEnabled());
    // The limit equals the number of profiles a store loads; a further one could be written but
    // would not come back. The button has to carry a tooltip while it is disabled.
    EXPECT_FALSE(W<QPushButton>("Button_ProfileNew")->toolTip().isEmpty());
}

TEST_F(ProfilesDialogTest, PasswordFieldKeepsTypesAndClearsTheHash)
{
    Open({Named(QStringLiteral("one"), 0x12345678), Named(QStringLiteral("two"), 0xF0000000)});
    // The field shows the stored hash as signed decimal digits, so 0xF0000000 appears as
    // -268435456.
    auto* password = W<QLineEdit>("Edit_KaveloPassword");
    EXPECT_EQ(password->text(), QStringLiteral("305419896")); // the stored hash, masked

    // Another profile, saved untouched: its hash stays.
    Select(1);
    EXPECT_EQ(password->text(), QStringLiteral("-268435456"));
    // The digits in the field are the hash itself and not a password someone typed; hashing them
    // on save would change the password without anyone having touched it.
    Click("Button_SaveChanges");
    EXPECT_EQ(store.Profile(1).pwdHash, 0xF0000000u);

    // A typed password is stored as its hash, which the field shows from then on.
    password->setFocus();
    // The typed characters must replace the shown hash rather than be inserted into it.
    password->selectAll();
    QTest::keyClicks(password, QStringLiteral("123456789"));
    Click("Button_SaveChanges");
    EXPECT_EQ(store.Profile(1).pwdHash, 0x0376E6E7u);
    EXPECT_EQ(Stored()[1].pwdHash, 0x0376E6E7u);
    // 0x0376E6E7 is 58124007 in decimal; a second save would again have to take these digits as a
    // hash.
    EXPECT_EQ(password->text(), QString::number(0x0376E6E7));

    // Cleared and saved: no password.
    password->setFocus();
    password->selectAll();
    QTest::keyClick(password, Qt::Key_Delete);
    Click("Button_SaveChanges");
    EXPECT_EQ(Stored()[1].pwdHash, 0u);
    // The edits were made to the second profile, so the first must still have its original hash.
    EXPECT_EQ(Stored()[0].pwdHash, 0x12345678u);
}

TEST_F(ProfilesDialogTest, TooLongPasswordIsRefusedAndKeepsTheFocus)
{
    Open({Named(QStringLiteral("one"), 0x1234)});
    auto* password = W<QLineEdit>("Edit_KaveloPassword");
    password->setFocus();
    password->selectAll();
    // One character more than the fifty bytes that PasswordHash accepts.
    QTest::keyClicks(password, QString(51, QLatin1Char('x')));
    AnswerNextBox();
    Click("Button_SaveChanges");
    EXPECT_TRUE(boxText.contains(QLatin1String("50"))) << boxText.toStdString();
    EXPECT_EQ(dialog->focusWidget(), password); // where the focus is when the box has gone
    // A refused password must not reach the files, not even as the hash of its first fifty
    // characters.
    EXPECT_EQ(Stored()[0].pwdHash, 0x1234u);
}

TEST_F(ProfilesDialogTest, MacFieldIsNormalizedOrComplainedAboutWhenLeft)
{
    Open({Named(QStringLiteral("one"))});
    auto* mac = W<QLineEdit>("Edit_ToppyPingMAC");
    auto* ip = W<QLineEdit>("Edit_ToppyIP");
    W<QCheckBox>("CheckBox_TFIRInUse")->click(); // the TFIR fields take input only when in use

    mac->setFocus();
    mac->setText(QStringLiteral("001122aabbcc"));
    // Leaving the field is what starts the check. The tests wait for its effect instead of
    // assuming that it happens within setFocus.
    ip->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return mac->text() == QStringLiteral("00:11:22:AA:BB:CC"); }));

    mac->setFocus();
    mac->setText(QStringLiteral("00:11:22:33:44:5"));
    AnswerNextBox();
    ip->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return !boxText.isEmpty(); }));
    EXPECT_EQ(boxText, QStringLiteral("Incorrect MAC format"));
    // After the complaint the focus returns to the field, and the text stays as it was typed so
    // that it can be corrected.
    ASSERT_TRUE(WaitUntil([&] { return dialog->focusWidget() == mac; }));
    EXPECT_EQ(mac->text(), QStringLiteral("00:11:22:33:44:5"));
    dialog->activateWindow(); // as the window manager does once the box has gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    // Has the right length, so the check gets as far as the digits, and the message names the pair
    // that is wrong.
    mac->setText(QStringLiteral("00:11:22:33:44:zz"));
    AnswerNextBox();
    ip->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return !boxText.isEmpty(); }));
    EXPECT_TRUE(boxText.contains(QLatin1String("zz")));
    ASSERT_TRUE(WaitUntil([&] { return dialog->focusWidget() == mac; }));
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    mac->clear();
    ip->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return mac->text() == QStringLiteral("00:00:00:00:00:00"); }));
}

TEST_F(ProfilesDialogTest, EnteringAFieldSelectsItsOwnText)
{
    Open({Named(QStringLiteral("one"))});
    auto* ping = W<QLineEdit>("Edit_ToppyPingIP");
    auto* toppy = W<QLineEdit>("Edit_ToppyIP");
    W<QCheckBox>("CheckBox_TFIRInUse")->click();
    ping->setText(QStringLiteral("1.2.3.4"));
    toppy->setText(QStringLiteral("5.6.7.8"));
    QTest::mouseClick(ping, Qt::LeftButton);
    // A mouse press sets the cursor and drops an existing selection, so the text has to be
    // selected after the click has been dealt with; hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return ping->selectedText() == QStringLiteral("1.2.3.4"); }));
    EXPECT_FALSE(toppy->hasSelectedText());
}

// Leaving for another window or a field's context menu is no move between the dialog's fields:
// the MAC is neither checked nor rewritten, and coming back keeps the user's cursor.
TEST_F(ProfilesDialogTest, WindowSwitchAndContextMenuLeaveTheFieldAsItIs)
{
    Open({Named(QStringLiteral("one"))});
    auto* mac = W<QLineEdit>("Edit_ToppyPingMAC");
    W<QCheckBox>("CheckBox_TFIRInUse")->click();
    mac->setFocus();
    // Entering the field selects its text once; that is done before the cases begin.
    WaitUntil([&] { return mac->hasSelectedText(); }, 500);
    QStringList boxes; // any box that shows is recorded and closed
    // No box is expected in the cases below, so this polls throughout instead of waiting for a
    // particular one. Closing a box that does appear keeps the test from hanging in it.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->accept();
        }
    });
    boxWatch.start(5);

    struct Case {
        Qt::FocusReason reason;
        const char* text; // half a paste: too short, or complete but not yet normalized
    } cases[] = {{Qt::ActiveWindowFocusReason, "00:11:22:33:44:5"},
                 {Qt::PopupFocusReason, "001122aabbcc"},
                 {Qt::MenuBarFocusReason, "00:11:22"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        mac->setText(QLatin1String(c.text));
        // setText leaves the cursor at the end and clears the selection, so the position is set
        // afterwards. Position 3 would be lost if coming back selected the text again.
        mac->setCursorPosition(3);
        // The event is sent by hand with the reason under test. The real focus does not move, and
        // the test does not depend on a window manager for it.
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(mac, &out);
        // Waits for something that must not happen: the full 150 ms pass when the code is right,
        // which gives a delayed check the time to show its box.
        WaitUntil([&] { return !boxes.isEmpty(); }, 150);
        QFocusEvent in(QEvent::FocusIn, c.reason);
        QApplication::sendEvent(mac, &in);
        WaitUntil([&] { return mac->hasSelectedText(); }, 150);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(mac->text(), QLatin1String(c.text));
        EXPECT_FALSE(mac->hasSelectedText());
        EXPECT_EQ(mac->cursorPosition(), 3);
        boxes.clear();
    }

    // A move to another field of the dialog still checks.
    mac->setText(QStringLiteral("00:11:22:33:44:5"));
    // A real click moves the focus for a mouse reason, which counts as a move between fields, so
    // the same short text now brings up the box.
    QTest::mouseClick(W<QLineEdit>("Edit_ToppyIP"), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes.value(0), QStringLiteral("Incorrect MAC format"));
}

TEST_F(ProfilesDialogTest, ClickOnTheSelectedLineDropsUnsavedEdits)
{
    Open({Named(QStringLiteral("one")), Named(QStringLiteral("two"))});
    auto* list = W<QListWidget>("ListBox_Profiles");
    auto* name = W<QLineEdit>("Edit_ProfileName");
    auto* port = W<QLineEdit>("Edit_ToppyPort");
    // In the second round the row is already current, so QListWidget reports no change of row; the
    // dialog has to react to the click itself to reload the fields.
    for (int row : {1, 1}) { // another line, then the same line again
        name->setText(QStringLiteral("edited"));
        port->setText(QStringLiteral("9999"));
        // Item rectangles are given in the coordinates of the viewport, so the click must go there
        // and not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        EXPECT_EQ(list->currentRow(), row);
        EXPECT_EQ(name->text(), QStringLiteral("two"));
        EXPECT_EQ(port->text(), QStringLiteral("1413"));
    }
    EXPECT_EQ(Stored().value(1).profileName, QStringLiteral("two"));
}

TEST_F(ProfilesDialogTest, NumbersThatAreNotDecimalTakeTheDialogDefaults)
{
    ConnectionProfile p = Named(QStringLiteral("one"));
    p.tfirRemoteMode = 0;
    Open({p});
    // A stored mode of 0 is shown as mode 5 and is saved as 5 with the other fields, although the
    // test does not touch the box.
    EXPECT_EQ(W<QComboBox>("ComboBox_RemoteMode")->currentText(), QStringLiteral("Mode 5 (TMS)"));
    W<QLineEdit>("Edit_ToppyPort")->setText(QStringLiteral("abc"));
    W<QLineEdit>("Edit_ToppyBootTimeout")->setText(QStringLiteral("12x"));
    W<QLineEdit>("Edit_KaveloTimeout")->setText(QString());
    W<QLineEdit>("Edit_TFIRPort")->setText(QStringLiteral("0x10"));
    W<QLineEdit>("Edit_ToppyVFDPort")->setText(QStringLiteral("70000")); // low 16 bits kept
    Click("Button_SaveChanges");
    const ConnectionProfile saved = Stored()[0];
    EXPECT_EQ(saved.toppyPort, 1413);
    // The dialog's fallbacks are not those for keys absent from an INI: the boot timeout becomes
    // 20 here and 25 there, the Kavelo timeout 20 and not 120.
    EXPECT_EQ(saved.bootTimeout, 20u);
    EXPECT_EQ(saved.kaveloTimeout, 20u);
    // Hexadecimal is not accepted in the dialog, though the INI reader takes it, so 0x10 gives the
    // fallback 1414 and not 16.
    EXPECT_EQ(saved.tfirPort, 1414);
    // 70000 less 65536 is 4464; the field does not fall back to a default here, since the text is
    // a decimal number.
    EXPECT_EQ(saved.toppyVfdPort, quint16(70000));
    EXPECT_EQ(saved.tfirRemoteMode, 5);
}

TEST_F(ProfilesDialogTest, DeleteRenumbersTheStore)
{
    Open({Named(QStringLiteral("1")), Named(QStringLiteral("2")), Named(QStringLiteral("3")),
          Named(QStringLiteral("4"))});
    Select(1);
    Click("Button_ProfileDelete");
    QStringList names;
    for (const ConnectionProfile& p : Stored())
        names << p.profileName;
    // Delete writes at once, without Save Changes. The profiles after the gap must move down,
    // since loading stops at a missing number, and the old fourth entry must go, or it would be
    // read as a leftover profile.
    EXPECT_EQ(names, QStringList({"1", "3", "4"}));
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(W<QListWidget>("ListBox_Profiles")->count(), 3);
    EXPECT_EQ(W<QListWidget>("ListBox_Profiles")->currentRow(), 0);
}

TEST_F(ProfilesDialogTest, NewProfileAndSaveChanges)
{
    Open({Named(QStringLiteral("1"))});
    Click("Button_ProfileNew");
    // New adds the profile to the shared store object, while the files keep one profile until Save
    // Changes.
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(Stored().size(), 1); // nothing written until saved
    auto* name = W<QLineEdit>("Edit_ProfileName");
    EXPECT_EQ(name->text(), QStringLiteral("new profile"));
    EXPECT_TRUE(name->hasFocus());
    name->setText(QStringLiteral("Bedroom"));
    Click("Button_SaveChanges");
    EXPECT_EQ(W<QListWidget>("ListBox_Profiles")->item(1)->text(), QStringLiteral("Bedroom"));
    ASSERT_EQ(Stored().size(), 2);
    // A new profile starts with a boot timeout of 45, different from both the 25 for an absent INI
    // key and the 20 for an unreadable entry in the dialog.
    EXPECT_EQ(Stored()[1].bootTimeout, 45u);
}

TEST_F(ProfilesDialogTest, MenuMovesTheStoreBetweenRegistryAndIni)
{
    Open({Named(QStringLiteral("reg"))});
    QList<QAction*> actions = dialog->MenuBar()->actions().first()->menu()->actions();
    actions[0]->trigger(); // Export to INI
    ASSERT_TRUE(store.ProfilesIniExists());
    {
        // The edit goes straight to the store, behind the dialog's back, so that the INI and the
        // registry hold different names before the import.
        ConnectionProfile edited = store.Profile(0);
        edited.profileName = QStringLiteral("ini");
        store.SetProfile(0, edited);
    }
    store.SaveAllProfiles();
    // The import has to come before the deletion; it is what brings the INI's name into the
    // registry.
    actions[1]->trigger(); // Import from INI: copies the list into the registry
    actions[2]->trigger(); // Delete INI
    EXPECT_FALSE(store.ProfilesIniExists());
    // With the INI gone this is read from the registry, so the new name proves that the import
    // wrote it.
    EXPECT_EQ(Stored()[0].profileName, QStringLiteral("ini"));
    // The list still shows the old name: the edit bypassed the dialog, and these menu actions do
    // not refill the list from the store.
    EXPECT_EQ(W<QListWidget>("ListBox_Profiles")->item(0)->text(), QStringLiteral("reg"));
}

TEST_F(ProfilesDialogTest, ExportThatCannotWriteSaysWhy)
{
    // The INI's folder is a file, so the export cannot create it (not even as root).
    const QString folder = dir.filePath(QStringLiteral("file"));
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaced before Open, because the dialog is built on this store. The INI cannot exist under
    // that path, so the profile itself is still saved to the registry.
    store = ProfileStore(folder + QStringLiteral("/KaveloProfiles.ini"), store.RegistryFile());
    Open({Named(QStringLiteral("reg"))});
    AnswerNextBox();
    dialog->MenuBar()->actions().first()->menu()->actions()[0]->trigger(); // Export to INI
    EXPECT_TRUE(boxText.startsWith(QStringLiteral("The profiles could not be exported.")));
    // The message must include the reason with the path and not just say that the export failed.
    EXPECT_TRUE(boxText.contains(folder)) << boxText.toStdString();
    EXPECT_FALSE(store.ProfilesIniExists());
}

} // namespace
