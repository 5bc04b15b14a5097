#pragma once

#include "profiles/connection_profile.h"

#include <QDialog>
#include <QString>

namespace Ui {
class ProfilesDialog;
}
class ProfileStore;
class QLineEdit;
class QMenuBar;

// Creates, edits and deletes the connection profiles of the shared list, and moves the store
// between the registry and the profiles INI. "Save changes" and "Delete" write to the store at
// once; the caller saves the whole list when the dialog closes.
class ProfilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProfilesDialog(ProfileStore& store, QWidget* parent = nullptr);
    ~ProfilesDialog() override;

    // The MAC as the dialog stores it: "" gives the zero MAC; 12 characters get ":" inserted
    // after every second one; 17 characters are six hexadecimal pairs at fixed places, written
    // back as upper-case pairs joined by ":".
    enum class MacResult { Ok, WrongLength, NotHex };
    static MacResult NormalizeMac(const QString& text, QString* normalized, QString* badPair);
    // A decimal integer (optional sign), or the default for anything else.
    static qint64 DecimalOr(const QString& text, qint64 def);

    static const QString kCaption;

    // Steps of the dialog, public for the tests that drive it.
    void FillProfileListBox();
    void ShowProfile();
    bool StoreProfileFields();
    void UpdateEnabledState();
    int SelectedIndex() const;
    QMenuBar* MenuBar() const { return menuBar; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListBox_ProfilesClick(int row);
    void Button_ProfileNewClick();
    void Button_ProfileDeleteClick();
    void Button_SaveChangesClick();
    void CheckBox_TFIRInUseClick(bool checked);
    void Edit_ToppyPingMACExit();
    void SetTfirControlsEnabled(bool enabled);
    void FillModeLists();
    void Select(int row);
    void Complain(const QString& text, QLineEdit* field);

    Ui::ProfilesDialog* ui;
    QMenuBar* menuBar;
    ProfileStore& store;
    bool filling = false;
    bool complaining = false;
    // The user typed into the password box since the profile was shown or saved.
    bool passwordEdited = false;
};
