#pragma once
// A small popup of one cell's or one line's groove over the pattern window, built from a
// control table. Each change in it is one step of the history; while it is open it shows what
// the document holds (undo and redo too). A click outside or Escape closes it.

#include <QFrame>
#include <QString>

#include <span>

#include "document/document_change.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/groove_controls.h"

struct Document;

// A line's instrument name, as the line names show it.
QString lineInstrumentName(const Document& d, int line);

struct GroovePopupTable {
    std::span<const platform::ControlSpec> controls;
    std::span<const SpinRange> ranges;
    std::span<const ControlTip> tips;
    int width;  // layout units
    int height;
    int titleId;  // the static control that names what the popup sets
};

class GroovePopup : public QFrame {
public:
    // Opens it with its top left corner at `at` (the owner's coordinates).
    void popUp(QPoint at);

protected:
    GroovePopup(QWidget* owner, Document& d, const QString& objectName, const GroovePopupTable& table,
                const QString& title);
    // Shows the document's values in the fields without editing anything.
    virtual void showGroove() = 0;
    Document& d_;

private:
    ScopedListener listening_;
};
