/*
 * Lets the user list, edit, add, delete and save connection profiles held in a ProfileStore.
 * Selecting a row copies that profile into the fields through ShowProfile, and
 * Button_SaveChangesClick goes the other way through StoreProfileFields before it has the store
 * save the profile. List rows and store indices correspond one to one, so code that changes the
 * number of profiles refills the list, selects a row and shows it again. Three flags steer this:
 * filling mutes the list's signals during changes made by code, passwordEdited tells a typed
 * password from a displayed hash, and complaining stops a warning box from triggering another MAC
 * check.
 */
#include "mainwindow/profiles_dialog.h"

#include "profiles/profile_store.h"
#include "protocol/crc32.h"
#include "ui_profiles_dialog.h"

#include <QFocusEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

const QString ProfilesDialog::kCaption = QStringLiteral("Kavelo");

namespace {

// The order matters: a profile's mode is the position here plus one, so the fifth entry stands for
// a stored 5.
const QStringList kModes = {QStringLiteral("Mode 1 (TF5000 MP)"), QStringLiteral("Mode 2"),
                            QStringLiteral("Mode 3"), QStringLiteral("Mode 4 (TF5000)"),
                            QStringLiteral("Mode 5 (TMS)")};
// What NormalizeMac gives for an empty field, so clearing the MAC counts as valid input.
const QString kZeroMac = QStringLiteral("00:00:00:00:00:00");

} // namespace

ProfilesDialog::ProfilesDialog(ProfileStore& store_, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::ProfilesDialog), menuBar(new QMenuBar(this)), store(store_)
{
    // Has to precede the connections and geometry below, which use the widgets it creates.
    ui->setupUi(this);

    QMenu* profiles = menuBar->addMenu(QStringLiteral("Profiles"));
    profiles->addAction(QStringLiteral("Export to INI"), this, [this] {
        // A read-only INI is left alone without a word; a write that fails is not.
        QString error;
        if (!store.ExportProfilesToIni(&error) && !error.isEmpty())
            QMessageBox::warning(
                this, kCaption,
                QStringLiteral("The profiles could not be exported.\n\n%1").arg(error));
    });
    profiles->addAction(QStringLiteral("Import from INI"), this,
                        [this] { store.ImportProfilesToRegistry(); });
    profiles->addAction(QStringLiteral("Delete INI"), this, [this] { store.DeleteProfilesIni(); });
    // The client area keeps its size below the menu bar.
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, ui->ClientArea->width(), menuHeight);
    ui->ClientArea->move(0, menuHeight);
    setFixedSize(ui->ClientArea->width(), ui->ClientArea->height() + menuHeight);

    connect(ui->ListBox_Profiles, &QListWidget::currentRowChanged, this,
            &ProfilesDialog::ListBox_ProfilesClick);
    // A click on the line already selected changes no row, yet it reloads the profile too.
    connect(ui->ListBox_Profiles, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (ui->ListBox_Profiles->row(item) == ui->ListBox_Profiles->currentRow() && !filling)
            ShowProfile();
    });
    connect(ui->Button_ProfileNew, &QPushButton::clicked, this,
            &ProfilesDialog::Button_ProfileNewClick);
    connect(ui->Button_ProfileDelete, &QPushButton::clicked, this,
            &ProfilesDialog::Button_ProfileDeleteClick);
    connect(ui->Button_SaveChanges, &QPushButton::clicked, this,
            &ProfilesDialog::Button_SaveChangesClick);
    connect(ui->Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    // clicked, unlike toggled, is not emitted by setChecked, so ShowProfile sets the dependent
    // controls itself after it changes the box.
    connect(ui->CheckBox_TFIRInUse, &QCheckBox::clicked, this,
            &ProfilesDialog::CheckBox_TFIRInUseClick);
    // textEdited, unlike textChanged, is the user's typing only: showing a profile is no change.
    connect(ui->Edit_KaveloPassword, &QLineEdit::textEdited, this,
            [this] { passwordEdited = true; });
    // Sends the focus events of the line edits through eventFilter, which selects their text on
    // entry and checks the MAC on exit.
    for (QLineEdit* edit : ui->ClientArea->findChildren<QLineEdit*>())
        edit->installEventFilter(this);
}

ProfilesDialog::~ProfilesDialog()
{
    // The Ui object is a plain struct without a Qt parent, so it is deleted by hand; the widgets
    // it points to belong to the dialog's object tree.
    delete ui;
}

void ProfilesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The mode lists must be filled before ShowProfile picks entries in them by index.
    FillModeLists();
    FillProfileListBox();
    // Comes before ShowProfile: this enables the line edits as a group, then ShowProfile disables
    // the TFIR ones again when the profile does not use the TFIR.
    UpdateEnabledState();
    if (store.Count() > 0) {
        // Select is silent because of the filling flag, so the fields need the explicit
        // ShowProfile that follows.
        Select(0);
        ShowProfile();
    }
    // ShowProfile has cleared this already when there is a profile; this covers an empty store.
    passwordEdited = false;
}

namespace {

// Focus that leaves for another window, a context menu or the menu bar comes back to the same
// field: that is no move between the dialog's fields.
bool MovesBetweenFields(const QEvent* event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

} // namespace

// Watches without consuming: each path ends in the base class, so the line edits still handle
// their own focus events.
bool ProfilesDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const bool focus = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    // The order of the tests counts: MovesBetweenFields casts to QFocusEvent, which is valid only
    // once the type is known to be a focus event.
    if (!edit || !focus || !MovesBetweenFields(event))
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    } else if (edit == ui->Edit_ToppyPingMAC && event->type() == QEvent::FocusOut && !complaining) {
        // Queued, so that the focus change finishes before the check may open a message box and
        // move the focus back.
        QTimer::singleShot(0, this, &ProfilesDialog::Edit_ToppyPingMACExit);
    }
    return QDialog::eventFilter(watched, event);
}

void ProfilesDialog::FillModeLists()
{
    ui->ComboBox_RemoteMode->clear();
    ui->ComboBox_RemoteMode->addItems(kModes);
    ui->ComboBox_PowerOnMode->clear();
    ui->ComboBox_PowerOnMode->addItem(QStringLiteral("Same as normal mode"));
    // The extra entry on top shifts the modes by one, so here the index equals the stored value: 0
    // is the normal mode, 5 is "Mode 5 (TMS)".
    ui->ComboBox_PowerOnMode->addItems(kModes);
}

void ProfilesDialog::FillProfileListBox()
{
    // Clearing the list changes its current row, which would otherwise load a profile into the
    // fields halfway through the refill.
    filling = true;
    ui->ListBox_Profiles->clear();
    for (const ConnectionProfile& p : store.Profiles())
        ui->ListBox_Profiles->addItem(p.profileName);
    filling = false;
}

void ProfilesDialog::Select(int row)
{
    filling = true;
    ui->ListBox_Profiles->setCurrentRow(row);
    filling = false;
}

// Gives -1 when no row is selected or the row has no profile in the store; callers must test for
// it before they index the store.
int ProfilesDialog::SelectedIndex() const
{
    const int row = ui->ListBox_Profiles->currentRow();
    return row >= 0 && row < store.Count() ? row : -1;
}

void ProfilesDialog::UpdateEnabledState()
{
    const bool any = store.Count() > 0;
    for (QLineEdit* edit : ui->Panel_Profile->findChildren<QLineEdit*>())
        edit->setEnabled(any);
    ui->ComboBox_RemoteMode->setEnabled(any);
    ui->ComboBox_PowerOnMode->setEnabled(any);
    ui->CheckBox_TFIRInUse->setEnabled(any);
    ui->Button_SaveChanges->setEnabled(any);
    // The last profile cannot be deleted; Button_ProfileDeleteClick checks the same rule again.
    ui->Button_ProfileDelete->setEnabled(store.Count() >= 2);
    const bool full = store.Count() >= ProfileStore::kMaxProfiles;
    ui->Button_ProfileNew->setEnabled(!full);
    ui->Button_ProfileNew->setToolTip(
        full ? QStringLiteral("There can be at most %1 connection profiles.")
                   .arg(ProfileStore::kMaxProfiles)
             : QString());
}

// Covers the TFIR and ping fields and both mode lists. Edit_ToppyIP and the Toppy ports stay
// usable, as they do not depend on the TFIR.
void ProfilesDialog::SetTfirControlsEnabled(bool enabled)
{
    for (QWidget* w :
         {static_cast<QWidget*>(ui->Edit_TFIRIP), static_cast<QWidget*>(ui->Edit_TFIRPort),
          static_cast<QWidget*>(ui->Edit_TFIRTimeout), static_cast<QWidget*>(ui->Edit_TFIRRetries),
          static_cast<QWidget*>(ui->ComboBox_RemoteMode),
          static_cast<QWidget*>(ui->ComboBox_PowerOnMode),
          static_cast<QWidget*>(ui->Edit_ToppyPingIP),
          static_cast<QWidget*>(ui->Edit_ToppyPingMAC)})
        w->setEnabled(enabled);
}

void ProfilesDialog::ShowProfile()
{
    const int i = SelectedIndex();
    if (i < 0)
        return;
    ConnectionProfile p = store.Profile(i);
    // Mode 0 has no entry in the list. It becomes 5, and the change goes back to the store at
    // once, even if the user saves nothing.
    if (p.tfirRemoteMode == 0) {
        p.tfirRemoteMode = 5;
        store.SetProfile(i, p);
    }
    ui->Edit_ProfileName->setText(p.profileName);
    ui->Edit_TFIRIP->setText(p.tfirIp);
    ui->Edit_ToppyPingIP->setText(p.tfirPingIp);
    ui->Edit_ToppyPingMAC->setText(p.tfirPingMac);
    ui->Edit_ToppyIP->setText(p.toppyIp);
    ui->CheckBox_TFIRInUse->setChecked(p.tfirInUse);
    ui->Edit_TFIRPort->setText(QString::number(p.tfirPort));
    ui->Edit_TFIRTimeout->setText(QString::number(p.tfirTimeout));
    ui->Edit_TFIRRetries->setText(QString::number(p.tfirRetries));
    ui->Edit_ToppyPort->setText(QString::number(p.toppyPort));
    ui->Edit_ToppyVFDPort->setText(QString::number(p.toppyVfdPort));
    ui->Edit_ToppyBootTimeout->setText(QString::number(p.bootTimeout));
    ui->Edit_ToppyBootRetries->setText(QString::number(p.bootRetries));
    ui->Edit_KaveloTimeout->setText(QString::number(p.kaveloTimeout));
    // Converts the mode, counted from 1, to a list index: 1 gives 0, 5 gives 4, and a stray 9 is
    // clamped to 5 and also gives 4.
    ui->ComboBox_RemoteMode->setCurrentIndex(std::clamp(int(p.tfirRemoteMode), 1, 5) - 1);
    // No shift here, since entry 0 is "Same as normal mode"; a value above 5 falls back to it.
    ui->ComboBox_PowerOnMode->setCurrentIndex(p.tfirPowerOnMode <= 5 ? p.tfirPowerOnMode : 0);
    SetTfirControlsEnabled(p.tfirInUse);
    // The stored hash, masked; the password itself is never kept.
    ui->Edit_KaveloPassword->setText(p.pwdHash != 0 ? QString::number(qint32(p.pwdHash))
                                                    : QString());
    // The password field now shows a hash, which must not be hashed again as if it had been typed.
    passwordEdited = false;
}

// Returns def unless the whole text is a decimal number within the signed 32-bit range. "20" gives
// 20, while an empty text, "20 s" and "2147483648" give def.
qint64 ProfilesDialog::DecimalOr(const QString& text, qint64 def)
{
    // At most ten digits, so toLongLong cannot overflow and the range test below sees the true
    // value.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    if (!decimal.match(text).hasMatch())
        return def;
    const qint64 value = text.toLongLong();
    return value >= std::numeric_limits<qint32>::min() &&
                   value <= std::numeric_limits<qint32>::max()
               ? value
               : def;
}

// Copies the fields into the store's profile for the selected row. Returns false, with the store
// unchanged, when no row is selected or the password cannot be hashed.
bool ProfilesDialog::StoreProfileFields()
{
    const int i = SelectedIndex();
    if (i < 0)
        return false;
    // Stays 0 when the user has emptied the password field, which removes the stored password
    // hash.
    quint32 hash = 0;
    if (passwordEdited && !ui->Edit_KaveloPassword->text().isEmpty()) {
        QString error;
        if (!PasswordHash(ui->Edit_KaveloPassword->text(), &hash, &error)) {
            Complain(error, ui->Edit_KaveloPassword);
            return false;
        }
    }
    // Starts from the stored profile so that whatever the fields do not set survives, including
    // pwdHash when the password was not edited.
    ConnectionProfile p = store.Profile(i);
    p.profileName = ui->Edit_ProfileName->text();
    p.tfirIp = ui->Edit_TFIRIP->text();
    p.tfirPingIp = ui->Edit_ToppyPingIP->text();
    p.tfirPingMac = ui->Edit_ToppyPingMAC->text();
    p.toppyIp = ui->Edit_ToppyIP->text();
    p.tfirInUse = ui->CheckBox_TFIRInUse->isChecked();
    p.tfirPort = quint16(DecimalOr(ui->Edit_TFIRPort->text(), 1414));
    p.tfirTimeout = quint32(DecimalOr(ui->Edit_TFIRTimeout->text(), 1));
    p.tfirRetries = quint32(DecimalOr(ui->Edit_TFIRRetries->text(), 3));
    p.toppyPort = quint16(DecimalOr(ui->Edit_ToppyPort->text(), 1413));
    p.toppyVfdPort = quint16(DecimalOr(ui->Edit_ToppyVFDPort->text(), 1415));
    p.bootTimeout = quint32(DecimalOr(ui->Edit_ToppyBootTimeout->text(), 20));
    p.bootRetries = quint32(DecimalOr(ui->Edit_ToppyBootRetries->text(), 3));
    p.kaveloTimeout = quint32(DecimalOr(ui->Edit_KaveloTimeout->text(), 20));
    p.tfirRemoteMode = quint8(ui->ComboBox_RemoteMode->currentIndex() + 1);
    p.tfirPowerOnMode = quint8(std::max(0, ui->ComboBox_PowerOnMode->currentIndex()));
    if (passwordEdited) {
        p.pwdHash = hash;
        // Shows the hash as a signed number, as ShowProfile does: 4294967295 appears as -1.
        // passwordEdited is still set here, so the caller must clear it, or the next call would
        // hash this number.
        ui->Edit_KaveloPassword->setText(hash != 0 ? QString::number(qint32(hash)) : QString());
    }
    store.SetProfile(i, p);
    return true;
}

void ProfilesDialog::ListBox_ProfilesClick(int)
{
    if (!filling)
        ShowProfile();
}

void ProfilesDialog::Button_SaveChangesClick()
{
    const int i = SelectedIndex();
    if (i < 0 || !StoreProfileFields())
        return;
    store.SaveProfile(i, store.Profile(i));
    FillProfileListBox();
    // Refilling the list to show a changed name lost the selection, so the row noted at the start
    // is selected again.
    Select(i);
    passwordEdited = false;
}

void ProfilesDialog::Button_ProfileNewClick()
{
    if (store.Count() >= ProfileStore::kMaxProfiles)
        return;
    store.AppendProfile(ConnectionProfile{});
    FillProfileListBox();
    Select(store.Count() - 1);
    // The new count may reach the maximum or make deletion possible. ShowProfile follows, so that
    // the TFIR fields end up matching the new profile.
    UpdateEnabledState();
    ShowProfile();
    ui->Edit_ProfileName->setFocus();
}

void ProfilesDialog::Button_ProfileDeleteClick()
{
    int i = SelectedIndex();
    if (store.Count() == 0 || i < 0)
        return;
    if (store.Count() == 1) {
        QMessageBox::information(this, kCaption,
                                 QStringLiteral("At least one profile is necessary"));
        return;
    }
    // Renumber the store without a gap: every stored profile after the deleted one moves down.
    for (int p = i; p <= store.Count() - 2; ++p) {
        // With A, B and C stored and A deleted, B is saved in slot 0 and C in slot 1, leaving slot
        // 2 as the surplus. Deleting the last profile skips the loop.
        ConnectionProfile next = store.Profile(p + 1); // kept when p + 2 is not stored yet
        store.LoadProfile(p + 1, next);
        store.SaveProfile(p, next);
        store.SetProfile(p, store.Profile(p + 1));
    }
    // After the shift the last slot is the one to drop, whichever profile was deleted.
    store.EraseProfile(store.Count() - 1);
    // Must precede the refill, which reads the store's list, so that rows and indices agree again.
    store.LoadAllProfiles();
    FillProfileListBox();
    UpdateEnabledState();
    if (store.Count() > 0)
        Select(0);
    ShowProfile();
}

void ProfilesDialog::CheckBox_TFIRInUseClick(bool checked)
{
    SetTfirControlsEnabled(checked);
}

// Turns a MAC with or without separators into upper-case pairs joined by colons: "0011aabbccdd"
// becomes "00:11:AA:BB:CC:DD". On failure normalized is left untouched, and badPair, which may be
// null, receives the first pair that is not hexadecimal.
ProfilesDialog::MacResult ProfilesDialog::NormalizeMac(const QString& text, QString* normalized,
                                                       QString* badPair)
{
    if (text.isEmpty()) {
        *normalized = kZeroMac;
        return MacResult::Ok;
    }
    // Six pairs make 12 characters, or 17 with five separators.
    if (text.size() != 17 && text.size() != 12)
        return MacResult::WrongLength;
    QString mac = text;
    if (mac.size() == 12) {
        // Inserts at 2, 5, 8, 11 and 14; each position already counts the colons put in before it,
        // and the result has 17 characters.
        for (int pos = 2; pos < 17; pos += 3)
            mac.insert(pos, QLatin1Char(':'));
    }
    QStringList pairs;
    // Reads pairs at 0, 3, 6, 9, 12 and 15. The characters between them are not examined, so
    // "00-11-22-33-44-55" is accepted and comes out with colons.
    for (int pos = 0; pos < 17; pos += 3) {
        const QString pair = mac.mid(pos, 2);
        bool ok = false;
        const int value = pair.toInt(&ok, 16);
        // toInt accepts a sign or blanks; a MAC pair is two hexadecimal digits, nothing else.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{2}$"));
        if (!ok || !hex.match(pair).hasMatch()) {
            if (badPair)
                *badPair = pair;
            return MacResult::NotHex;
        }
        pairs << QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    }
    *normalized = pairs.join(QLatin1Char(':'));
    return MacResult::Ok;
}

void ProfilesDialog::Edit_ToppyPingMACExit()
{
    QString normalized;
    QString badPair;
    const QString text = ui->Edit_ToppyPingMAC->text();
    switch (NormalizeMac(text, &normalized, &badPair)) {
    case MacResult::Ok:
        // Rewrites the field in the uniform form; a wrong MAC is left as typed, so that the user
        // can correct it.
        ui->Edit_ToppyPingMAC->setText(normalized);
        break;
    case MacResult::WrongLength:
        Complain(QStringLiteral("Incorrect MAC format"), ui->Edit_ToppyPingMAC);
        break;
    case MacResult::NotHex:
        Complain(QStringLiteral("'%1' in the MAC address '%2' is not a hexadecimal number.")
                     .arg(badPair, text),
                 ui->Edit_ToppyPingMAC);
        break;
    }
}

void ProfilesDialog::Complain(const QString& text, QLineEdit* field)
{
    // The box takes the focus; leaving the field because of it is no new reason to complain.
    // Focused first, the field is also where the focus returns when the box closes.
    complaining = true;
    field->setFocus();
    // Runs its own event loop until the box is closed, so eventFilter is called meanwhile;
    // complaining has to stay set for that whole time.
    QMessageBox::warning(this, kCaption, text);
    field->setFocus();
    complaining = false;
}
