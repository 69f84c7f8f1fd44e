#pragma once
// The About box, dialog 10000: only its Ok button closes it.

#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int OkId = 1;
    static constexpr int TitleFrameId = 413;

    explicit AboutBox(QWidget* owner);
    // Escape does not close the box.
    void reject() override {}
};
