/*
 * Holds up start-up for a few seconds behind a picture and starts a sound that can outlast it.
 * showSplashScreen() builds the window on the stack, paints it, starts the sound and then runs a
 * local event loop until a timer ends it. The sound object belongs to the application and deletes
 * itself when it stops or fails.
 */
#include "ui/widgets/splash_screen.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QPainter>
#include <QScreen>
#include <QSoundEffect>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "tarvenoli_version.h"

namespace {
constexpr QSize PictureSize(350, 300);
constexpr int ShortestSeconds = 1;
constexpr int LongestSeconds = 9;

// The splash picture with the program's version in its text.
QByteArray splashPicture()
{
    QFile file(QStringLiteral(":/splash.svg"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().replace("@PROJECT_VERSION@", TARVENOLI_VERSION);
}

// A captionless popup with a thin black frame and the splash picture over it.
class SplashWindow : public QWidget {
public:
    explicit SplashWindow(QWidget* owner)
        : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          picture_(splashPicture())
    {
        // paintEvent() fills the whole rectangle, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(PictureSize);
        setObjectName(QStringLiteral("SplashDlg"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        painter.setPen(Qt::black);
        // A one-pixel pen draws on the right and bottom coordinates themselves; without the -1
        // those two edges would fall outside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (picture_.isValid()) picture_.render(&painter, QRectF(QPointF(0, 0), QSizeF(PictureSize)));
    }

private:
    QSvgRenderer picture_;
};
}  // namespace

QPoint splashPosition(QSize screen, QSize picture)
{
    // A 1920 x 1080 screen and the 350 x 300 picture give (785, 390).
    return {(screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2};
}

void playStartUpSound()
{
    if (QMediaDevices::audioOutputs().isEmpty()) return;
    // Owned by the application: the sound plays on after the splash is gone.
    auto* sound = new QSoundEffect(QMediaDevices::defaultAudioOutput(), QCoreApplication::instance());
    // Connected before setSource(), so that a failure to load is noticed as well.
    QObject::connect(sound, &QSoundEffect::statusChanged, sound, [sound] {
        if (sound->status() == QSoundEffect::Error) sound->deleteLater();
    });
    // This signal also comes when playing begins, so only the change to not playing deletes the
    // object.
    QObject::connect(sound, &QSoundEffect::playingChanged, sound, [sound] {
        if (!sound->isPlaying()) sound->deleteLater();
    });
    sound->setSource(QUrl(QStringLiteral("qrc:/sounds/startup.wav")));
    sound->play();
}

bool showSplashScreen(QWidget* over, int seconds)
{
    if (seconds < ShortestSeconds || seconds > LongestSeconds) return false;
    if (qEnvironmentVariable("TARVENOLI_NO_SPLASH") == QLatin1String("1")) return false;

    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    SplashWindow splash(over ? over->window() : nullptr);
    if (screen) {
        const QRect area = screen->geometry();
        // splashPosition() counts from 0, 0; adding the screen's own corner puts the picture on
        // the right monitor.
        splash.move(area.topLeft() + splashPosition(area.size(), PictureSize));
    }
    splash.show();
    // Paints at once, so the picture is up before the sound is started and the wait begins.
    splash.repaint();
    playStartUpSound();

    // Start-up waits here. The splash may repaint, but nothing the user does is handled.
    QEventLoop wait;
    QTimer::singleShot(seconds * 1000, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    splash.close();
    return true;
}
