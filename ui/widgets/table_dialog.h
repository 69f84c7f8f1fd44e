#pragma once
// A modal dialog built, as every window, from a constant control table in dialog units, centred
// over its owner. Push buttons report their id to command(); Ok (1) and Cancel (2) end the
// dialog with 1 and 0 unless a subclass decides otherwise.

#include <QDialog>
#include <QString>

#include <span>

#include "platform/message_box.h"
#include "ui/engine/control_table.h"

class TableDialog : public QDialog {
    Q_OBJECT
public:
    // Every dialog has a frame with its caption, so it can be moved and closed as any other.
    TableDialog(QWidget* owner, std::span<const platform::ControlSpec> table, const QString& caption, int widthUnits,
                int heightUnits);

    // A push button with this id was clicked (Escape counts as Cancel, 2).
    virtual void command(int id);
    // Clicks the button with that id, as the user would.
    void clickButton(int id);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
};
