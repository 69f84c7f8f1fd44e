#pragma once
// The splash picture (350 x 300, centred on the screen) shown while the program starts, with
// the start-up sound played asynchronously. Start-up does not go on while it is up.

#include <QPoint>
#include <QSize>

class QWidget;

// Shows the splash for the given seconds over the owner and returns when it is gone. Seconds
// outside 1..9 show nothing and play nothing; TARVENOLI_NO_SPLASH=1 skips it too. Returns
// whether it was shown.
bool showSplashScreen(QWidget* over, int seconds = 3);

// Top-left corner of a picture centred on a screen (halves rounded down).
QPoint splashPosition(QSize screen, QSize picture);

// Starts the start-up sound and returns at once; nothing when there is no audio.
void playStartUpSound();
