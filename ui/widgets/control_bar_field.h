#pragma once
// The field procedure of the control bar's numeric fields (tempo, channel), reusable by any
// window with such a field: when the field loses the focus, its first three characters are read
// as a decimal number (reading stops at the first non-digit, no digits give 0), clamped to the
// field's range, written back and reported. Enter and Tab check the field at once and move the
// focus to the control created after it (its arrows), or Enter to where the field's owner says;
// then the field handles the key as usual.

#include <QObject>

#include <functional>

class QLineEdit;
class QString;

class FieldProcedure : public QObject {
    Q_OBJECT
public:
    using CommitHandler = std::function<void(int value)>;

    // Installs itself on the field (and is owned by it).
    FieldProcedure(QLineEdit* field, int minimum, int maximum, CommitHandler onCommit);

    // The value the rules give for a text.
    static int valueOfText(const QString& text, int minimum, int maximum);
    // Checks the field now, as losing the focus does.
    void commit();
    // After Enter has checked the field, `giveFocusAway` moves the focus on in place of the
    // arrows; it returns false when it had nowhere to put it.
    void setAfterEnter(std::function<bool()> giveFocusAway) { afterEnter_ = std::move(giveFocusAway); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    int minimum_;
    int maximum_;
    CommitHandler onCommit_;
    std::function<bool()> afterEnter_;
};
