/*
 * Watches a line edit through an event filter and turns its text into a number within a range.
 * Losing the focus, Enter and Tab all lead to commit(), which normalises the text and reports the
 * value. Enter and Tab then also move the focus on.
 */
#include "ui/widgets/control_bar_field.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {
constexpr int CountedCharacters = 3;

// The sibling created after the field (next in the parent's stacking order).
QWidget* followingSibling(QWidget* field)
{
    QWidget* parent = field->parentWidget();
    if (!parent) return nullptr;
    const QObjectList& siblings = parent->children();
    const auto self = std::find(siblings.begin(), siblings.end(), field);
    // The search starts behind the field itself and passes over children that are not widgets or
    // are windows of their own.
    for (auto it = self == siblings.end() ? self : self + 1; it != siblings.end(); ++it)
        if (auto* widget = qobject_cast<QWidget*>(*it); widget && !widget->isWindow()) return widget;
    return nullptr;
}
}  // namespace

FieldProcedure::FieldProcedure(QLineEdit* field, int minimum, int maximum, CommitHandler onCommit)
    : QObject(field), field_(field), minimum_(minimum), maximum_(maximum), onCommit_(std::move(onCommit))
{
    field_->installEventFilter(this);
}

int FieldProcedure::valueOfText(const QString& text, int minimum, int maximum)
{
    int value = 0;
    // With a range of 20 to 250, "12a" reads as 12 and gives 20, "1234" reads as 123, and an empty
    // text gives 20. Three digits reach 999 at most, so the sum cannot overflow. The minimum must
    // not exceed the maximum.
    for (QChar c : text.left(CountedCharacters)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + (c.unicode() - '0');
    }
    return std::clamp(value, minimum, maximum);
}

void FieldProcedure::commit()
{
    const int value = valueOfText(field_->text(), minimum_, maximum_);
    field_->setText(QString::number(value));
    if (onCommit_) onCommit_(value);
}

bool FieldProcedure::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_) return false;
    if (event->type() == QEvent::FocusOut) {
        commit();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Shift+Tab arrives as Key_Backtab and is left to Qt; the field is then checked when it loses
    // the focus.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab) return false;
    commit();
    if (key != Qt::Key_Tab && afterEnter_ && afterEnter_()) return true;
    // Moving the focus brings a FocusOut and with it a second commit(), so the handler must bear
    // the same value twice.
    if (QWidget* next = followingSibling(field_)) next->setFocus(Qt::TabFocusReason);
    // The edit has nothing to do with a Tab; letting it through would move the focus on again.
    return key == Qt::Key_Tab;
}
