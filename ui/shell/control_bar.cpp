/*
 * Builds the control bar and keeps its fields and the document in step. createChildren places the
 * controls from two tables and wires them: typed or stepped values go through setTempo and
 * setChannel, slider moves through loudnessMoved, into the document. The other way,
 * refreshFromDocument rewrites tempo and channel when the bar is shown or resized or its window is
 * activated. fitToWidth lays out the loudness group from the places createChildren recorded, so
 * that must have run first.
 */
#include "ui/shell/control_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSlider>
#include <QStyle>

#include <algorithm>
#include <array>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/session.h"
#include "engine/pelosyn.h"
#include "ui/engine/control_table.h"
#include "ui/shell/command_table.h"
#include "ui/widgets/control_bar_field.h"
#include "ui/widgets/glimbutton.h"
#include "ui/widgets/resource_icons.h"

namespace {
using namespace platform;

// Styles only the bar uses; the control classes take them as tags.
constexpr uint32_t ES_CENTER = 0x1;
constexpr uint32_t UDS_SETBUDDYINT = 0x2;
constexpr uint32_t UDS_ALIGNRIGHT = 0x4;
constexpr uint32_t UDS_AUTOBUDDY = 0x10;
constexpr uint32_t SS_ICON = 0x3;
constexpr uint32_t TBS_AUTOTICKS = 0x1;
constexpr uint32_t TBS_FIXEDLENGTH = 0x40;
constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr uint32_t UpDownStyle = Child | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | WS_BORDER;
constexpr int NoId = -1;

constexpr const char* GlimbuttonClass = "Glimbutton";
constexpr const char* LoudnessCaption = "Loudness:";
// The control ids are the command ids themselves, and ButtonHints names its buttons by the same
// ids.
constexpr std::array<ControlSpec, 4> Buttons{{
    {nullptr, CMD_CREATE_PATTERN, GlimbuttonClass, Child, 5, 1, 45, 45},
    {nullptr, CMD_DIV_BEAT, GlimbuttonClass, Child, 22, 1, 32, 32},
    {nullptr, CMD_MIDI_CONFIGURE, GlimbuttonClass, Child, 39, 1, 32, 32},
    {nullptr, CMD_EXIT, GlimbuttonClass, Child, 56, 1, 32, 32},
}};
constexpr ButtonHint ButtonHints[] = {
    {CMD_CREATE_PATTERN, "Create a new pattern"},
    {CMD_EXIT, "Exit"},
    {CMD_DIV_BEAT, "Division per beat"},
    {CMD_MIDI_CONFIGURE, "MIDI device configuration"},
};

// The other controls' rows are fractions of the bar's height, in pixels.
enum class Row { Top, Middle, Quarter };
// createChildren replaces the y of the entry by the pixel position that rowTop gives for the row.
struct BarControl {
    ControlSpec entry;  // y unused
    Row row;
};
// The arrows are entered over the right end of their field, at 145 where the field runs from 130
// to 150; alignToBuddy later parts the two.
constexpr std::array<BarControl, 14> Controls{{
    {{"Tempo:", NoId, StaticClass, Child | SS_LEFT, 104, 0, 22, 7}, Row::Middle},
    {{"", ControlBar::TempoFieldId, EditClass, Child | ES_NUMBER | ES_CENTER, 130, 0, 20, 9, WS_EX_CLIENTEDGE},
     Row::Middle},
    {{nullptr, ControlBar::TempoArrowsId, UpDownClass, UpDownStyle, 145, 0, 10, 9}, Row::Middle},
    {{"Channel:", NoId, StaticClass, Child | SS_LEFT, 104, 0, 25, 7}, Row::Top},
    {{"", ControlBar::ChannelFieldId, EditClass, Child | ES_NUMBER | ES_CENTER, 130, 0, 20, 9, WS_EX_CLIENTEDGE},
     Row::Top},
    {{nullptr, ControlBar::ChannelArrowsId, UpDownClass, UpDownStyle, 145, 0, 10, 9}, Row::Top},
    {{"Pattern:", NoId, StaticClass, Child | SS_RIGHT, 150, 0, 25, 7}, Row::Top},
    {{"Beat:", NoId, StaticClass, Child | SS_RIGHT, 150, 0, 25, 7}, Row::Middle},
    {{"", ControlBar::PatternReadOutId, StaticClass, Child | SS_RIGHT, 175, 0, 12, 7}, Row::Top},
    {{"1", ControlBar::BeatReadOutId, StaticClass, Child | SS_RIGHT, 175, 0, 12, 7}, Row::Middle},
    {{nullptr, ControlBar::PlayIndicatorId, StaticClass, Child | SS_ICON, 195, 0, 18, 18}, Row::Top},
    {{LoudnessCaption, NoId, StaticClass, Child | SS_CENTER, 210, 0, 40, 8}, Row::Quarter},
    {{nullptr, ControlBar::LoudnessSliderId, TrackbarClass, Child | TBS_AUTOTICKS | TBS_FIXEDLENGTH, 245, 0, 80, 15},
     Row::Quarter},
    {{"", ControlBar::LoudnessFieldId, StaticClass, Child | SS_CENTER | WS_BORDER, 330, 0, 15, 10, WS_EX_CLIENTEDGE},
     Row::Quarter},
}};

// Slider positions are indexes into LoudnessValues, from 0 up to this one.
constexpr int SliderLastPosition = int(std::size(LoudnessValues)) - 1;

// A bar 42 pixels high has its rows at 1, 21 and 10.
int rowTop(Row row, int barHeight)
{
    switch (row) {
        case Row::Top:
            return 1;
        case Row::Middle:
            return barHeight / 2;
        case Row::Quarter:
            return barHeight / 4;
    }
    return 1;
}

// The desktop style's large icon size sets the height of the bar as well as the size of the play
// indicator.
int iconHeight() { return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize); }

const char* iconName(ControlBar::PlayIcon icon)
{
    switch (icon) {
        case ControlBar::PlayIcon::Play1:
            return "PLAY1";
        case ControlBar::PlayIcon::Play2:
            return "PLAY2";
        case ControlBar::PlayIcon::Idle:
            return "AA_1";
    }
    return "AA_1";
}

// The arrows sit at the right end of their field, which gives up that width; they take no
// more than the field can spare once it shows three digits.
void alignToBuddy(QWidget* arrows, QLineEdit* field)
{
    constexpr int NarrowestArrows = 10;
    constexpr int LineEditInnerMargins = 2 * 2 + 2 * 2 + 2;  // text margins, frame, cursor
    const QRect f = field->geometry();
    const int digits = field->fontMetrics().horizontalAdvance(QStringLiteral("888")) + LineEditInnerMargins;
    const int most = arrows->width();
    // Taking the smallest of the three keeps this from exceeding the upper bound, which std::clamp
    // requires, and leaves the field at least about half its width.
    const int least = std::min({NarrowestArrows, f.width() / 2, most});
    // With a field 40 pixels wide, arrows 20 wide and 31 pixels needed for three digits, 9 could
    // be spared. The lower bound makes it 10, so the field shrinks to 30 and the arrows take the
    // last 10.
    const int width = std::clamp(f.width() - digits, least, most);
    field->setGeometry(f.x(), f.y(), f.width() - width, f.height());
    arrows->setGeometry(f.right() + 1 - width, f.y(), width, f.height());
}

// A caption wider than its place grows to the left, where the bar has room, so it is never cut.
void fitLabelText(QLabel* label)
{
    // Labels without text are left alone. For the others the right edge stays: QRect::right() is
    // the last pixel inside, hence the + 1.
    const int needed = label->sizeHint().width();
    if (label->text().isEmpty() || needed <= label->width()) return;
    const QRect r = label->geometry();
    label->setGeometry(r.right() + 1 - needed, r.y(), needed, r.height());
}

// A value typed and entered: the keys go back to the window being worked in (the grid of the
// active pattern window), where Space plays again.
bool focusWorkWindow()
{
    // Without an MDI client there is nothing to give the focus to, and the result is false.
    // Without an active window the client area itself takes it.
    QMdiArea* client = theMdiClient();
    if (!client) return false;
    QMdiSubWindow* active = client->activeSubWindow();
    if (active && active->widget())
        active->widget()->setFocus(Qt::OtherFocusReason);
    else
        client->setFocus(Qt::OtherFocusReason);
    return true;
}

// The bar theControlBar returns; the constructor sets it and the destructor clears it.
ControlBar* currentBar = nullptr;
}  // namespace

ControlBar* theControlBar() { return currentBar; }

ControlBar::ControlBar(QWidget* frame, Document& document) : QWidget(frame), document_(document)
{
    setObjectName(QStringLiteral("ControlBar"));
    setProperty("controlClass", QStringLiteral("classControlBar"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    createChildren();
    // Set last, so that theControlBar does not hand out a bar whose children are still missing.
    currentBar = this;
}

ControlBar::~ControlBar()
{
    // A field losing the focus checks its value into the bar; let it do so while the bar is whole.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    // If another bar has been made since, the pointer is that bar's and stays.
    if (currentBar == this) currentBar = nullptr;
}

// Large icons of 32 pixels give 7 + 32 + 3 = 42.
int ControlBar::barHeight()
{
    constexpr int BorderWidth = 1;
    return 7 * BorderWidth + iconHeight() + 3;
}

// The order matters: the fonts are set before texts are measured, the field pointers are found
// before they are wired, and the loudness places are recorded last, when everything has its final
// size.
void ControlBar::createChildren()
{
    const LayoutUnits units = layoutUnits();
    createControls(this, Buttons, units);
    setButtonHints(this, ButtonHints);
    const int height = barHeight();
    for (const BarControl& control : Controls) {
        QWidget* child = createControl(this, control.entry, units);
        child->move(child->x(), rowTop(control.row, height));
    }
    SetChildFonts(this);
    for (QLabel* label : findChildren<QLabel*>()) fitLabelText(label);

    tempoField_ = controlById<QLineEdit>(this, TempoFieldId);
    channelField_ = controlById<QLineEdit>(this, ChannelFieldId);
    patternReadOut_ = controlById<QLabel>(this, PatternReadOutId);
    beatReadOut_ = controlById<QLabel>(this, BeatReadOutId);
    playIndicator_ = controlById<QLabel>(this, PlayIndicatorId);
    playIndicator_->setToolTip(QStringLiteral("Blinks with the beat while playing"));
    loudnessSlider_ = controlById<QSlider>(this, LoudnessSliderId);
    loudnessField_ = controlById<QLabel>(this, LoudnessFieldId);

    // What differs between the tempo and channel fields: the range and the method that stores a
    // value. One loop then wires both alike.
    struct Arrows {
        QLineEdit* field;
        int arrowsId;
        int minimum, maximum;
        void (ControlBar::*store)(int);
    };
    for (const Arrows& a : {Arrows{tempoField_, TempoArrowsId, MinTempo, MaxTempo, &ControlBar::setTempo},
                            Arrows{channelField_, ChannelArrowsId, 1, 16, &ControlBar::setChannel}}) {
        a.field->setAlignment(Qt::AlignCenter);
        auto* arrows = controlById<UpDownControl>(this, a.arrowsId);
        arrows->setBuddy(a.field);
        arrows->setRange(a.minimum, a.maximum);
        alignToBuddy(arrows, a.field);
        // The method pointer is copied into the lambda, because the row it comes from is gone
        // after the loop. Stepping and typing store through the same method.
        connect(arrows, &UpDownControl::valueStepped, this,
                [this, store = a.store](int value) { (this->*store)(value); });
        auto* procedure = new FieldProcedure(a.field, a.minimum, a.maximum,
                                             [this, store = a.store](int value) { (this->*store)(value); });
        procedure->setAfterEnter(focusWorkWindow);
    }

    const int icon = iconHeight();
    playIndicator_->resize(icon, icon);
    showPlayIcon(PlayIcon::Idle);

    loudnessSlider_->setRange(0, SliderLastPosition);
    loudnessSlider_->setPageStep(1);
    loudnessSlider_->setTickInterval(1);
    // Set before valueChanged is connected, so building the bar does not write a loudness into the
    // document.
    loudnessSlider_->setValue(SliderLastPosition);
    loudnessField_->setAlignment(Qt::AlignCenter);
    loudnessField_->setText(QString::number(LoudnessValues[SliderLastPosition]));
    connect(loudnessSlider_, &QSlider::valueChanged, this, &ControlBar::loudnessMoved);

    // The caption has no id, so it is found by its text; the table and this test share one
    // constant to keep them equal.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == QLatin1String(LoudnessCaption)) loudnessCaption_ = label;
    // The unshrunk places. fitToWidth starts from these each time, so a bar made narrow and wide
    // again gets its first layout back.
    sliderPlace_ = loudnessSlider_->geometry();
    fieldPlace_ = loudnessField_->geometry();
    captionPlace_ = loudnessCaption_->geometry();
}

// Gives up room in three steps: the slider narrows, the caption goes, the slider narrows again.
// Say there are 10 positions, a slider 120 wide and a caption starting 60 to its left, and 120
// pixels are missing. The slider first gives 40, down to 80; dropping the caption gives 60; the
// last 20 bring the slider to 60, above its limit of 40.
void ControlBar::fitToWidth()
{
    constexpr int RightMargin = 2;  // the bar's sunken edge
    const int positions = int(std::size(LoudnessValues));
    const int narrowSlider = 8 * positions;     // a few pixels a position
    const int narrowestSlider = 4 * positions;  // still one step under the mouse a position
    // The pixels missing at the right; zero or less means that everything fits as it is.
    int overflow = fieldPlace_.right() + 1 + RightMargin - width();
    int shrink = std::clamp(overflow, 0, std::max(0, sliderPlace_.width() - narrowSlider));
    overflow -= shrink;
    // Without room for it the caption goes; the slider and field take its place.
    const bool captionFits = overflow <= 0;
    // The slider moves no further left than the caption's own left edge, so it does not run into
    // the controls before it.
    const int shift = captionFits ? 0 : std::min(overflow, sliderPlace_.left() - captionPlace_.left());
    overflow -= shift;
    // Last the slider narrows further, so that the value beside it stays whole.
    shrink += std::clamp(overflow, 0, std::max(0, sliderPlace_.width() - shrink - narrowestSlider));
    loudnessCaption_->setVisible(captionFits);
    loudnessSlider_->setGeometry(sliderPlace_.adjusted(-shift, 0, -shrink - shift, 0));
    // Moves by as much as the slider's right end does, which keeps the gap between them.
    loudnessField_->move(fieldPlace_.topLeft() - QPoint(shrink + shift, 0));
}

void ControlBar::setTempo(int tempo)
{
    Document& d = document_;
    ::setTempo(d, tempo);
    // The timing uses the tempo the document holds after the edit, not the argument, so the two
    // agree whatever the edit made of the value.
    rvSetTiming(d.values.Tempo, d.values.Division);
}

// The leading :: picks the document's function; without it the method would be looked up instead.
void ControlBar::setChannel(int channel) { ::setChannel(document_, channel); }

// Passes the timing on as well as the texts, so the engine follows when the document's tempo or
// division changed elsewhere.
void ControlBar::refreshFromDocument()
{
    const Document& d = document_;
    const DocumentValues& values = d.values;
    const SessionState& session = d.session;
    tempoField_->setText(QString::number(values.Tempo));
    rvSetTiming(values.Tempo, values.Division);
    channelField_->setText(QString::number(session.Channel));
}

// Changes the shown text alone; the document and the engine's timing stay as they are.
void ControlBar::setTempoText(int tempo) { tempoField_->setText(QString::number(tempo)); }

void ControlBar::showPattern(int patternNumber) { patternReadOut_->setText(QString::number(patternNumber)); }

void ControlBar::showBeat(unsigned beat, unsigned patternNumber)
{
    patternReadOut_->setText(QString::number(patternNumber));
    beatReadOut_->setText(QString::number(beat));
}

void ControlBar::showPlayIcon(PlayIcon icon)
{
    playIcon_ = icon;
    playIndicator_->setPixmap(resourceIconPixmap(iconName(icon), iconHeight(), playIndicator_));
}

// The pattern number is left standing; only the beat and the icon go back to their idle state.
void ControlBar::resetReadOuts()
{
    beatReadOut_->setText(QStringLiteral("1"));
    showPlayIcon(PlayIcon::Idle);
}

int ControlBar::LoudnessFromSlider() const
{
    return LoudnessValues[std::clamp(loudnessSlider_->value(), 0, SliderLastPosition)];
}

// Runs on every change of the slider, including each step of a drag.
void ControlBar::loudnessMoved()
{
    const int loudness = LoudnessFromSlider();
    setLoudness(document_, loudness);
    loudnessField_->setText(QString::number(loudness));
}

void ControlBar::handleCommand(int commandId) { postFrameCommand(commandId); }

void ControlBar::paintEvent(QPaintEvent*)
{
    // A sunken outer edge around the whole bar.
    QPainter painter(this);
    const QRect r = rect();
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // Dark edges first, light ones after, so the top right and bottom left corners come out light.
    painter.fillRect(QRect(0, 0, r.width(), 1), shadow);
    painter.fillRect(QRect(0, 0, 1, r.height()), shadow);
    painter.fillRect(QRect(0, r.height() - 1, r.width(), 1), light);
    painter.fillRect(QRect(r.width() - 1, 0, 1, r.height()), light);
}

// The fields are rewritten where the bar would be painted anew as a whole: when it is shown
// or resized and when the frame comes back to the front (a dialog over it closed). Not in
// paintEvent, which Qt also runs behind every repainted child, mid-typing.
void ControlBar::showEvent(QShowEvent* event)
{
    refreshFromDocument();
    QWidget::showEvent(event);
}

void ControlBar::resizeEvent(QResizeEvent* event)
{
    refreshFromDocument();
    // The widget already has its new width here, which fitToWidth reads.
    fitToWidth();
    QWidget::resizeEvent(event);
}

bool ControlBar::event(QEvent* event)
{
    // The event still goes on to QWidget, which hands out show, resize and paint events to their
    // own handlers.
    if (event->type() == QEvent::WindowActivate) refreshFromDocument();
    return QWidget::event(event);
}
