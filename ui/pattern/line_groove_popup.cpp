/*
 * Edits one line's offset, mute and solo through three connected controls and mirrors the document
 * back into them. Pattern and line are fixed at construction, so the popup stays on its line even
 * if another pattern becomes current. The base class calls showGroove on groove changes; it writes
 * with signals blocked, so a refresh makes no edit.
 */
#include "ui/pattern/line_groove_popup.h"

#include <QCheckBox>

#include <cmath>

#include "document/groove_edit.h"

namespace {

using platform::ControlSpec;
using namespace platform;  // style bits

constexpr ControlSpec LinePopupControls[] = {
    {"", LinePopupTitle, StaticClass, ShownControl | SS_LEFT | SS_NOPREFIX, 6, 4, 110, 8},
    {"&Offset (ms):", -1, StaticClass, ShownControl | SS_LEFT, 6, 18, 62, 8},
    {"", LineOffsetField, SpinBoxClass, TabControl, 70, 15, 46, 13},
    {"&Mute", LineMuteBox, ButtonClass, TabControl | BS_AUTOCHECKBOX, 6, 33, 50, 10},
    {"&Solo", LineSoloBox, ButtonClass, TabControl | BS_AUTOCHECKBOX, 62, 33, 50, 10},
};

constexpr SpinRange LineRanges[] = {
    {LineOffsetField, -engine::MaxLineOffsetMs, engine::MaxLineOffsetMs, 0, 1},
};

constexpr ControlTip LineTips[] = {
    {LineOffsetField,
     "Every hit of the line plays this many milliseconds late (up to +20: laid back) or "
     "early (down to -20: pushed)."},
    {LineMuteBox, "A muted line stays silent, also when it is soloed."},
    {LineSoloBox, "While any line is soloed, only the soloed lines play."},
};

}  // namespace

QString lineOffsetText(int ms)
{
    if (ms == 0) return {};
    // QString::number writes a minus but no plus, hence the separate case for positive offsets.
    return ms > 0 ? QStringLiteral("+%1").arg(ms) : QString::number(ms);
}

LineGroovePopup::LineGroovePopup(QWidget* owner, Document& d, int pattern, int line)
    : GroovePopup(owner, d, QStringLiteral("LineGroovePopup"),
                  {LinePopupControls, LineRanges, LineTips, 122, 48, LinePopupTitle}, lineInstrumentName(d, line)),
      pattern_(pattern),
      line_(line)
{
    connect(platform::controlById<QDoubleSpinBox>(this, LineOffsetField), &QDoubleSpinBox::valueChanged, this,
            [this](double value) {
                // lround handles both signs; adding 0.5 and truncating would turn -12 into -11.
                setLineOffset(d_, pattern_, line_, int(std::lround(value)));
                // Reads the offset back, so the field shows what the document kept.
                showGroove();
            });
    connect(platform::controlById<QCheckBox>(this, LineMuteBox), &QCheckBox::toggled, this,
            [this](bool on) { setLineMuted(d_, pattern_, line_, on); });
    connect(platform::controlById<QCheckBox>(this, LineSoloBox), &QCheckBox::toggled, this,
            [this](bool on) { setLineSoloed(d_, pattern_, line_, on); });
    // Called here and not in the base constructor, where the virtual call could not reach this
    // override.
    showGroove();
}

void LineGroovePopup::showGroove()
{
    showSpinValue(this, LineOffsetField, lineOffsetMs(d_, pattern_, line_));
    for (auto [id, on] : {std::pair{LineMuteBox, lineMuted(d_, pattern_, line_)},
                          std::pair{LineSoloBox, lineSoloed(d_, pattern_, line_)}})
        if (auto* box = platform::controlById<QCheckBox>(this, id)) {
            // Keeps setChecked from emitting toggled, which would write the value just read back
            // as an edit.
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
}
