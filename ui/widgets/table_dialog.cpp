/*
 * Builds a dialog from a control table and routes its push buttons, Escape and the close box
 * through the virtual command(), where a subclass can decide what ends it. The constructor creates
 * and adjusts the controls; centring waits for the first show.
 */
#include "ui/widgets/table_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/widgets/window_layout.h"

TableDialog::TableDialog(QWidget* owner, std::span<const platform::ControlSpec> table, const QString& caption,
                         int widthUnits, int heightUnits)
    : QDialog(owner)
{
    setWindowTitle(caption);
    const platform::LayoutUnits units{LayoutUnitX(), LayoutUnitY()};
    platform::createControls(this, table, units);
    // Set before the loop below, because a combo box's size hint depends on its font.
    SetChildFonts(this);
    // Static texts break their lines at word ends, as the dialog templates expect.
    for (QLabel* label : findChildren<QLabel*>()) label->setWordWrap(true);
    for (const platform::ControlSpec& entry : table) {
        QWidget* control = platform::controlById(this, entry.id);
        // A drop-down list's table height is that of its opened list, not of the closed box.
        if (auto* combo = qobject_cast<QComboBox*>(control)) combo->resize(combo->width(), combo->sizeHint().height());
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            const int id = entry.id;
            connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
        }
    }
    setFixedSize(widthUnits * units.x, heightUnits * units.y);
}

void TableDialog::command(int id)
{
    if (id == platform::IDOK)
        done(1);
    else if (id == platform::IDCANCEL)
        done(0);
}

void TableDialog::clickButton(int id)
{
    if (auto* button = platform::controlById<QPushButton>(this, id)) button->click();
}

// QDialog calls this for Escape and for the close box. done() does not call reject(), so command()
// can end the dialog without recursion.
void TableDialog::reject() { command(platform::IDCANCEL); }

void TableDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show centres the dialog; a later one leaves it where the user moved it.
    if (!centred_) {
        centred_ = true;
        CenterDialog(this);
    }
}
