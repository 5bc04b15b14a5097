#pragma once

#include <QObject>

// Direct mode: typed keys go to the PVR as characters rather than through the keymaps. The
// user switches it on the Direct panel; the PVR switches it by its notices when a text entry
// opens and closes.
class DirectMode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool On() const { return on; }
    // Changed follows only a real change.
    void Set(bool newOn);
    void Toggle() { Set(!on); }

signals:
    void Changed(bool on);

private:
    bool on = false;
};
