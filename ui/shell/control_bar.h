#pragma once
// The control bar across the top of the frame ("classControlBar", window name "ControlBar"):
// four picture buttons whose commands go on to the frame, the tempo and channel fields with
// their arrows, the pattern and beat read-outs, the play indicator and the Loudness slider.

#include <QWidget>

#include "ui/shell/shell_context.h"

struct Document;
class QLabel;
class QLineEdit;
class QSlider;

class ControlBar : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    // Control ids.
    static constexpr int TempoFieldId = 11001;
    static constexpr int ChannelFieldId = 1005;
    static constexpr int TempoArrowsId = 11111;
    static constexpr int ChannelArrowsId = 11112;
    static constexpr int PatternReadOutId = 10003;
    static constexpr int BeatReadOutId = 10004;
    static constexpr int PlayIndicatorId = 1500;
    static constexpr int LoudnessSliderId = 11113;
    static constexpr int LoudnessFieldId = 11114;

    enum class PlayIcon { Play1, Play2, Idle };  // "PLAY1", "PLAY2", "AA_1"

    ControlBar(QWidget* frame, Document& document);
    ~ControlBar() override;

    // BarHeight: 7 x border width + icon height + 3.
    static int barHeight();

    // What a repaint of the bar does: the fields show the document's tempo and channel (a
    // value typed but not confirmed is replaced) and the engine gets rvSetTiming(tempo, Division).
    // Called by the frame after a load, an import or a Division change, and on show/resize.
    void refreshFromDocument();
    // Writes a tempo into the tempo field only.
    void setTempoText(int tempo);
    // Field 10003 (pattern number, 1-based).
    void showPattern(int patternNumber);
    // WM_ENGINE_BEAT: beat into 10004, pattern into 10003.
    void showBeat(unsigned beat, unsigned patternNumber);
    void showPlayIcon(PlayIcon icon);
    PlayIcon playIcon() const { return playIcon_; }
    // WM_ENGINE_STOPPED: beat "1" and the idle icon.
    void resetReadOuts();

    // The Loudness step of the slider's position.
    int LoudnessFromSlider() const;

    // The buttons' clicks, posted on to the frame.
    void handleCommand(int commandId) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void createChildren();
    void setTempo(int tempo);
    void setChannel(int channel);
    void loudnessMoved();
    // A bar narrower than its controls: the slider gives up width, then the "Loudness:" caption
    // makes way, so no control is cut off at the right edge.
    void fitToWidth();

    Document& document_;
    QLineEdit* tempoField_ = nullptr;
    QLineEdit* channelField_ = nullptr;
    QLabel* patternReadOut_ = nullptr;
    QLabel* beatReadOut_ = nullptr;
    QLabel* playIndicator_ = nullptr;
    QSlider* loudnessSlider_ = nullptr;
    QLabel* loudnessField_ = nullptr;
    QLabel* loudnessCaption_ = nullptr;
    QRect sliderPlace_, fieldPlace_, captionPlace_;  // as the control table lays them out
    PlayIcon playIcon_ = PlayIcon::Idle;
};

// The process's control bar once the frame made it, else nullptr.
ControlBar* theControlBar();
