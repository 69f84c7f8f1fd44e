/*
 * Keeps one modeless tool window in step with the document in both directions. A field's
 * valueChanged runs a small edit function on the current pattern, then showGroove reads the kept
 * values back; changes made elsewhere reach the same showGroove through the listener. Showing sets
 * the fields silently, so a refresh never turns into another edit. The spin box class has to be
 * registered before the dialog is built, which showGrooveDialog sees to.
 */
#include "ui/pattern/groove_dialog.h"

#include <QLabel>
#include <QPointer>

#include "document/document.h"
#include "document/groove_edit.h"
#include "document/session.h"
#include "ui/pattern/groove_controls.h"
#include "ui/widgets/table_dialog.h"

namespace {

using platform::ControlSpec;
using namespace platform;  // style bits

constexpr ControlSpec GrooveControls[] = {
    {"&Swing (%):", -1, StaticClass, ShownControl | SS_LEFT, 8, 9, 84, 8},
    {"", GrooveSwingField, SpinBoxClass, TabControl, 96, 6, 56, 13},
    {"Humanize &time (ms):", -1, StaticClass, ShownControl | SS_LEFT, 8, 27, 84, 8},
    {"", GrooveHumanizeTimeField, SpinBoxClass, TabControl, 96, 24, 56, 13},
    {"Humanize &velocity:", -1, StaticClass, ShownControl | SS_LEFT, 8, 45, 84, 8},
    {"", GrooveHumanizeVelocityField, SpinBoxClass, TabControl, 96, 42, 56, 13},
    {"New &Variation", GrooveNewVariationButton, ButtonClass, TabControl | BS_PUSHBUTTON, 8, 62, 64, 14},
    {"", GrooveSeedText, StaticClass, ShownControl | SS_LEFT | SS_NOPREFIX, 78, 65, 74, 8},
    {"Close", IDCANCEL, ButtonClass, TabControl | BS_DEFPUSHBUTTON, 57, 84, 45, 14},
};

// Swing is kept in tenths of a percent; dividing by 10.0 rather than 10 keeps the fraction for the
// field's one decimal.
constexpr SpinRange GrooveRanges[] = {
    {GrooveSwingField, engine::StraightSwing / 10.0, engine::MaxSwing / 10.0, 1, 1.0},
    {GrooveHumanizeTimeField, 0, engine::MaxHumanizeTimeMs, 0, 1},
    {GrooveHumanizeVelocityField, 0, engine::MaxHumanizeVelocity, 0, 1},
};

constexpr ControlTip GrooveTips[] = {
    {GrooveSwingField,
     "How late the second step of each pair in a beat plays: 50 % is straight, 66.7 % a "
     "triplet feel, 75 % a dotted one. With an odd division the last step of a beat stays "
     "on the grid."},
    {GrooveHumanizeTimeField,
     "Each hit plays early or late by up to this many milliseconds (0 to 20), the "
     "same way at every play and in every export."},
    {GrooveHumanizeVelocityField,
     "Each hit plays softer or louder by up to this much (0 to 30), kept within "
     "1 to 127."},
    {GrooveNewVariationButton,
     "Draws a new seed for every random choice of the document: probabilities, "
     "loop conditions and humanize choose anew. Undo brings the last one back."},
    {GrooveSeedText, "The seed of the random choices: the same seed plays the same hits."},
};

class GrooveDialog : public TableDialog {
public:
    GrooveDialog(QWidget* owner, Document& d)
        : TableDialog(owner, GrooveControls, QStringLiteral("Groove"), 160, 104),
          d_(d),
          listening_(d.listeners, [this](const DocumentChange& change) {
              if (change.has(GrooveChanged | CurrentPatternChanged | DocumentReplaced)) showGroove();
          })
    {
        setObjectName(QStringLiteral("GrooveDialog"));
        setWindowFlag(Qt::Tool);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Ranges come before the first showGroove, since a spin box clamps what it is given to the
        // range it has then.
        setSpinRanges(this, GrooveRanges);
        setControlTips(this, GrooveTips);
        // Back to tenths, rounded: 66.7 becomes 667.5 and is cut to 667. Adding 0.5 before the cut
        // rounds correctly because the field holds no negative values.
        connectField(GrooveSwingField, [](Document& d, int pattern, double value) {
            setPatternSwing(d, pattern, int(value * 10 + 0.5));
        });
        connectField(GrooveHumanizeTimeField,
                     [](Document& d, int pattern, double value) { setHumanizeTime(d, pattern, int(value + 0.5)); });
        connectField(GrooveHumanizeVelocityField,
                     [](Document& d, int pattern, double value) { setHumanizeVelocity(d, pattern, int(value + 0.5)); });
        showGroove();
    }

    void command(int id) override
    {
        // Other ids, Close among them, are left to the base class.
        if (id == GrooveNewVariationButton)
            newGrooveVariation(d_);
        else
            TableDialog::command(id);
    }

private:
    // The edit is a plain function pointer, so the lambdas passed in can capture nothing and get
    // the document and pattern as arguments.
    void connectField(int id, void (*edit)(Document&, int, double))
    {
        auto* field = platform::controlById<QDoubleSpinBox>(this, id);
        connect(field, &QDoubleSpinBox::valueChanged, this, [this, edit](double value) {
            // The pattern is looked up at each change, not when connecting, as the dialog stays
            // open while the current pattern switches.
            edit(d_, currentPattern(d_), value);
            showGroove();  // a value brought into its limits shows as it was kept
        });
    }

    void showGroove()
    {
        const int pattern = currentPattern(d_);
        setWindowTitle(QStringLiteral("Groove - Pattern #%1").arg(pattern + 1));
        showSpinValue(this, GrooveSwingField, patternSwing(d_, pattern) / 10.0);
        showSpinValue(this, GrooveHumanizeTimeField, humanizeTimeMs(d_, pattern));
        showSpinValue(this, GrooveHumanizeVelocityField, humanizeVelocity(d_, pattern));
        // Eight hex digits with leading zeros, in capitals: 0x1a2b shows as 00001A2B.
        if (auto* seed = platform::controlById<QLabel>(this, GrooveSeedText))
            seed->setText(QStringLiteral("Seed ") +
                          QStringLiteral("%1").arg(grooveSeed(d_), 8, 16, QLatin1Char('0')).toUpper());
    }

    Document& d_;
    ScopedListener listening_;
};

}  // namespace

QDialog* showGrooveDialog(QWidget* frame, Document& d)
{
    // Becomes null when the frame deletes the dialog as its child, so the next call makes a new
    // one instead of using a dangling pointer.
    static QPointer<GrooveDialog> dialog;
    if (!dialog || dialog->parentWidget() != frame) {
        registerSpinBoxClass();
        delete dialog.data();
        dialog = new GrooveDialog(frame, d);
    }
    dialog->show();
    dialog->raise();
    return dialog;
}
