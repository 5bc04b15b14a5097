#pragma once

#include "remote/keymap_guide.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// "Help > Keyboard...": the whole keymap in use, keyboard key by keyboard key, with the file it
// came from, and when the keyboard goes to the PVR at all. A window of its own beside the main
// window; while it has the keyboard, keys stay here.
class KeyboardHelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit KeyboardHelpWindow(QWidget* parent = nullptr);

    // Shows the maps as loaded from the file for the model.
    void ShowKeymap(const Keymaps& maps, int model, const QString& file);

    // The rules of the keyboard, as the window states them.
    static QString RulesText();

private:
    QLabel* rules;
    QLabel* fileLabel;
    QTableWidget* table;
};
