// The first start on an empty store: the profiles dialog comes before the main window.
#include "main_window_harness.h"
#include "mainwindow/profiles_dialog.h"
#include "platform/registry_key.h"
#include "profiles/profile_store.h"
#include "wait_until.h"

#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace {

class FirstStart : public MainWindowTestBase {};

TEST_F(FirstStart, CancelEndsWithTheMessageAndExitCodeOne)
{
    TestMainWindow& w = Make();
    w.realProfilesDialog = true;
    QString message;
    WhenModal<ProfilesDialog>([&](ProfilesDialog* dialog) {
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        dialog->reject(); // the close box
    });
    EXPECT_EQ(w.FormCreate(), std::optional<int>(1));
    EXPECT_EQ(w.profilesDialogRuns, 1);
    EXPECT_EQ(message, QStringLiteral("At least one connection profile is necessary.\r\n"
                                      "Please restart Kavelo and define a profile."));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(FirstStart, ASavedProfileAndOkStartTheMainWindowWithIt)
{
    TestMainWindow& w = Make();
    w.realProfilesDialog = true;
    WhenModal<ProfilesDialog>([&](ProfilesDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("Button_ProfileNew"))->click();
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit_ProfileName"))
            ->setText(QStringLiteral("Living room"));
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit_ToppyIP"))
            ->setText(QStringLiteral("10.0.0.7"));
        dialog->findChild<QPushButton*>(QStringLiteral("Button_SaveChanges"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("Button_OK"))->click();
    });
    EXPECT_EQ(w.FormCreate(), std::nullopt);
    ASSERT_EQ(w.Profiles().Count(), 1);
    EXPECT_EQ(w.Profiles().Profiles()[0].profileName, QStringLiteral("Living room"));
    EXPECT_EQ(w.CurrentProfileIndex(), 0);
    // The profile is in the store (the registry, as no profiles INI exists).
    ProfileStore reread(IniPath(), RegPath());
    ASSERT_EQ(reread.LoadAllProfiles(), 1);
    EXPECT_EQ(reread.Profile(0).toppyIp, QStringLiteral("10.0.0.7"));
}

// A registry value of the wrong type stops the load at its profile. The start says which value
// it is, goes on with the profiles before it (or the first-start dialog when there are none),
// and writes nothing to the store.
TEST_F(FirstStart, AProfileThatCannotBeReadIsNamedAndTheStartGoesOn)
{
    struct Case {
        int badProfile; // one-based
        int loaded;
    } cases[] = {{2, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badProfile);
        QString bad;
        ASSERT_NO_FATAL_FAILURE(WriteThreeProfilesWithABadPort(IniPath(), RegPath(),
                                                               QStringLiteral("Box"), c.badProfile,
                                                               QStringLiteral("1413"), &bad));
        const QByteArray before = ReadFile(RegPath());

        TestMainWindow& w = Make();
        w.realProfilesDialog = true;
        ModalLog modal;
        QList<QByteArray> storeAtBox;
        modal.onEach = [&] { storeAtBox << ReadFile(RegPath()); };
        const std::optional<int> exitCode = w.FormCreate();
        ASSERT_FALSE(storeAtBox.isEmpty());
        EXPECT_EQ(storeAtBox[0], before) << "the load wrote to the store";
        ASSERT_FALSE(modal.seen.isEmpty());
        EXPECT_TRUE(
            modal.seen[0].contains(QStringLiteral("Connection profile %1").arg(c.badProfile)))
            << modal.seen[0].toStdString();
        EXPECT_TRUE(modal.seen[0].contains(bad)) << modal.seen[0].toStdString();
        if (c.loaded > 0) {
            EXPECT_EQ(exitCode, std::nullopt);
            EXPECT_EQ(modal.seen.size(), 1);
            EXPECT_EQ(w.profilesDialogRuns, 0);
            ASSERT_EQ(w.Profiles().Count(), c.loaded);
            EXPECT_EQ(w.Profiles().Profiles()[0].profileName, QStringLiteral("Box 1"));
            // The start then saves its window settings and the loaded profile, as always; the
            // profile that could not be read and those after it stay as they were.
            RegistryKey key(ProfileStore::kRegistryKeyPath, RegPath());
            ASSERT_TRUE(key.Open());
            QString value;
            EXPECT_TRUE(key.ReadString(bad, &value));
            EXPECT_EQ(value, QStringLiteral("1413"));
            EXPECT_TRUE(key.ReadString(QStringLiteral("ConnectionProfile_03_Name"), &value));
            EXPECT_EQ(value, QStringLiteral("Box 3"));
        } else {
            // Nothing loaded: the first start's dialog, closed by the user, then its message.
            EXPECT_EQ(w.profilesDialogRuns, 1);
            EXPECT_EQ(modal.seen.value(1), QStringLiteral("ProfilesDialog"));
            EXPECT_EQ(modal.seen.value(2),
                      QStringLiteral("At least one connection profile is necessary.\r\n"
                                     "Please restart Kavelo and define a profile."));
            EXPECT_EQ(exitCode, std::optional<int>(1));
            EXPECT_EQ(ReadFile(RegPath()), before);
        }
        window.reset();
    }
}

} // namespace
