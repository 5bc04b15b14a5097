// The first start on an empty store: the profiles dialog comes before the main window.
#include "main_window_harness.h"
#include "profiles_dialog.h"
#include "wait_until.h"

#include <QLineEdit>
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
    EXPECT_EQ(w.Profiles().Profiles[0].ProfileName, QStringLiteral("Living room"));
    EXPECT_EQ(w.CurrentProfileIndex(), 0);
    // The profile is in the store (the registry, as no profiles INI exists).
    ProfileStore reread(IniPath(), RegPath());
    ASSERT_EQ(reread.LoadAllProfiles(), 1);
    EXPECT_EQ(reread.Profiles[0].ToppyIP, QStringLiteral("10.0.0.7"));
}

} // namespace
