#pragma once
// The program's help: its own pages shown in a help window, opened at the contents or at the
// topic a keyword names ("General Information", "Korvane Studios Products"), and the About box.

#include <QString>

class QWidget;

void showHelpContents(QWidget* owner);
void showHelpTopic(QWidget* owner, const QString& keyword);
// The About box (dialog 10000), modal, centred over the owner.
void showAboutBox(QWidget* owner);
