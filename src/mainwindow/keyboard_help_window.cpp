/*
 * Builds the window that explains when the keyboard operates the PVR and lists the keymap in use.
 * The constructor sets up the fixed parts once: the rules, an empty table and the close button.
 * ShowKeymap fills in the file line and the rows, and may be called again whenever the model or
 * its keymap changes.
 */
#include "mainwindow/keyboard_help_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

KeyboardHelpWindow::KeyboardHelpWindow(QWidget* parent)
    : QDialog(parent), rules(new QLabel(this)), fileLabel(new QLabel(this)),
      table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("KeyboardHelpWindow"));
    setWindowTitle(QStringLiteral("Kavelo - Keyboard"));
    rules->setObjectName(QStringLiteral("Label_KeyboardRules"));
    rules->setWordWrap(true);
    rules->setTextFormat(Qt::RichText);
    rules->setText(RulesText());
    fileLabel->setObjectName(QStringLiteral("Label_KeymapFile"));
    fileLabel->setWordWrap(true);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    table->setObjectName(QStringLiteral("Table_Keymap"));
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Keyboard key"), QStringLiteral("Remote key"), QStringLiteral("File")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // The hidden vertical header still sets the row height: a font 13 pixels high gives rows of
    // 19.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rules);
    layout->addWidget(fileLabel);
    // The stretch factor gives the table the height left over when the window grows, while the
    // labels and buttons keep theirs.
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    resize(620, 640);
}

// The text is HTML for a label set to rich text, so a literal ">" in a menu path is written as an
// entity.
QString KeyboardHelpWindow::RulesText()
{
    return QStringLiteral(
        "<p>While a session is connected and the main window is active, the keyboard operates "
        "the PVR. While Kavelo is not connected, or while a menu, a dialog or another Kavelo "
        "window (this one too) has the keyboard, keys work as usual.</p>"
        "<ul>"
        "<li>The keys listed below press the remote key beside them, and holding a key holds "
        "the remote key until the key is let go, whatever Ctrl or AltGr do meanwhile. Other "
        "keys do nothing while connected. Hovering a key of the remote "
        "picture shows its keys too.</li>"
        "<li>Ctrl with a key uses the Ctrl lines; AltGr counts as Ctrl. Alt without Ctrl "
        "opens the menus.</li>"
        "<li><b>Direct mode</b> (a click on the \"Direct\" panel): typed characters go to the "
        "PVR for its text entry; Tab, Insert, Delete, Home, End, Page Up, Page Down, the arrows "
        "and F1 to F12 go as special keys. Ctrl with a key still uses the keymap, and AltGr "
        "types the characters of the AltGr lines.</li>"
        "<li><b>Ctrl+V</b> presses the PVR's digit keys for the digits in the clipboard (Edit "
        "&gt; Paste numbers), in and outside Direct mode. Edit &gt; Paste text sends the "
        "clipboard's text as typed characters.</li>"
        "</ul>");
}

// Replaces the whole listing with the given maps. The file is checked on disk only to choose the
// sentence above the table; the rows come from KeymapGuide in either case.
void KeyboardHelpWindow::ShowKeymap(const Keymaps& maps, int model, const QString& file)
{
    const QString shown = QDir::toNativeSeparators(file);
    if (QFileInfo::exists(file)) {
        fileLabel->setText(QStringLiteral("Keymap file in use: %1\nIt follows the remote model: "
                                          "Kavelo_<model>.ini when it exists, otherwise "
                                          "Kavelo.ini. Changes take effect at the next change "
                                          "of the model or the next start.")
                               .arg(shown));
    } else {
        fileLabel->setText(
            QStringLiteral("No keymap file: %1 does not exist, so no key is mapped.").arg(shown));
    }
    const QList<KeymapGuide::Row> rows = KeymapGuide::Rows(maps, model, file);
    // Setting the count first drops the rows a longer keymap left behind. The table owns its
    // items, and setItem deletes the one it replaces, so repeated calls do not pile up items.
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(rows[i].keyboardKey));
        table->setItem(i, 1, new QTableWidgetItem(rows[i].remoteKey));
        table->setItem(i, 2, new QTableWidgetItem(rows[i].file));
    }
    // The widths are measured after the rows are filled in. The last column needs none, as it
    // stretches over the rest.
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
}
