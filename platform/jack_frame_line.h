#pragma once
// Which frame of the server's timeline sounds at a given time of our clock. The server tells,
// each period, when it believes the period began; that estimate follows the wake-ups of its
// driver and wanders by several frames from one period to the next on a busy machine (tens of
// frames with the dummy driver), while the sample clock behind it runs at a steady rate. So the
// frames are read off the least-squares line through the last Window period starts: its position
// moves little from one period to the next and its slope follows the sample clock's true rate.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace platform::midi {

class FrameLine {
public:
    static constexpr size_t Window = 1024;
    // What the slope is fitted with besides the starts: a sample clock within about this
    // fraction of its nominal rate, and starts scattered by about this many frames. While the
    // starts span a short time the nominal rate weighs most and gives way smoothly as they
    // spread; meanwhile a clock further off shows as a small steady offset, not in the spacing.
    static constexpr double RateTolerance = 5e-6;
    static constexpr double ScatterFrames = 10;
    static constexpr double ClipFrames = 2 * ScatterFrames;
    // Starts this many periods in a row beyond ClipFrames on one side are no wake-up noise: the
    // server moved its clock without an xrun, and the line begins anew there.
    static constexpr int ShiftPeriods = 16;

    // The period that begins at `frame` began at `ns` (our clock). A start further than a period
    // from the line (an xrun, a new period size, a restarted server) begins a new line there; one
    // further than ClipFrames (a wake-up that came very late) counts as if it were that far.
    void observe(uint32_t frame, int64_t ns, uint32_t periodFrames, double nominalFramesPerNs)
    {
        nominalFramesPerNs_ = nominalFramesPerNs;
        if (count_ == 0) {
            push(frame, ns);
        } else {
            // Frame times wrap; the difference to the newest start is small and signed.
            const int64_t unwrapped =
                newestFrame() + static_cast<int32_t>(frame - static_cast<uint32_t>(newestFrame()));
            const double off = static_cast<double>(unwrapped) - exactFrameAt(ns);
            const int side = off > ClipFrames ? 1 : off < -ClipFrames ? -1 : 0;
            shiftedRun_ = side != 0 && side == shiftSide_ ? shiftedRun_ + 1 : side != 0 ? 1 : 0;
            shiftSide_ = side;
            if (std::abs(off) > periodFrames || shiftedRun_ >= ShiftPeriods) {
                restart();
                push(frame, ns);
            } else {
                const double clipped = std::clamp(off, -ClipFrames, ClipFrames);
                push(unwrapped, ns + std::llround((off - clipped) / slope_));
            }
        }
        fit();
    }

    // After the server re-anchored its clock (it does at an xrun): the next start begins anew.
    void restart()
    {
        count_ = 0;
        next_ = 0;
        shiftedRun_ = 0;
        shiftSide_ = 0;
    }

    // The frame (as the server counts, wrapping) that sounds at `ns`, to the nearest frame.
    uint32_t frameAt(int64_t ns) const
    {
        return static_cast<uint32_t>(static_cast<int64_t>(std::llround(exactFrameAt(ns))));
    }

private:
    struct Start {
        int64_t frame;  // unwrapped
        int64_t ns;
    };

    int64_t newestFrame() const { return starts_[(next_ + Window - 1) % Window].frame; }

    double exactFrameAt(int64_t ns) const
    {
        return static_cast<double>(originFrame_) + offset_ + slope_ * static_cast<double>(ns - originNs_);
    }

    void push(int64_t frame, int64_t ns)
    {
        starts_[next_] = {frame, ns};
        next_ = (next_ + 1) % Window;
        if (count_ < Window) ++count_;
    }

    // Coordinates relative to the newest start keep the sums small and exact enough in doubles.
    void fit()
    {
        const Start newest = starts_[(next_ + Window - 1) % Window];
        originFrame_ = newest.frame;
        originNs_ = newest.ns;
        double sumX = 0, sumY = 0;
        for (size_t i = 0; i < count_; ++i) {
            sumX += static_cast<double>(starts_[i].ns - originNs_);
            sumY += static_cast<double>(starts_[i].frame - originFrame_);
        }
        const double n = static_cast<double>(count_);
        const double meanX = sumX / n, meanY = sumY / n;
        double sxx = 0, sxy = 0;
        for (size_t i = 0; i < count_; ++i) {
            const double dx = static_cast<double>(starts_[i].ns - originNs_) - meanX;
            sxx += dx * dx;
            sxy += dx * (static_cast<double>(starts_[i].frame - originFrame_) - meanY);
        }
        const double tolerance = RateTolerance * nominalFramesPerNs_;
        const double prior = tolerance > 0 ? ScatterFrames * ScatterFrames / (tolerance * tolerance) : 0;
        slope_ = (sxy + prior * nominalFramesPerNs_) / (sxx + prior);
        offset_ = meanY - slope_ * meanX;
    }

    std::array<Start, Window> starts_{};  // the first count_ of them hold starts
    size_t next_ = 0;
    size_t count_ = 0;
    double nominalFramesPerNs_ = 0;
    int64_t originFrame_ = 0;
    int64_t originNs_ = 0;
    double offset_ = 0;   // frames at originNs_, relative to originFrame_
    double slope_ = 0;    // frames per ns
    int shiftedRun_ = 0;  // starts in a row beyond ClipFrames on shiftSide_
    int shiftSide_ = 0;
};

}  // namespace platform::midi
