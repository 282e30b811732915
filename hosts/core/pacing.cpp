/*
 * Ties modelled time to real time through one offset, Pacer::origin, set by StartPacing and moved
 * by PaceRetrace after a late frame; EndIdleSleep sets the limit up to which PaceRetrace reports
 * frames as behind.
 */
#include "hosts/core/pacing.h"

namespace hostcore {

void StartPacing(Pacer& pacer, int64_t nowNs, int64_t modelNs) {
    pacer.origin = nowNs - modelNs;
    pacer.sleptUntil = std::numeric_limits<int64_t>::min();
}

PaceStep PaceRetrace(Pacer& pacer, int64_t modelNs, int64_t nowNs, int64_t frameNs) {
    const int64_t target = pacer.origin + modelNs;
    if (target <= pacer.sleptUntil) return {target, target, true};
    if (nowNs > target + frameNs) {
        // With origin 0, target 100, now 130 and frames of 14, origin becomes 30.
        pacer.origin += nowNs - target;
        return {nowNs, nowNs, false};
    }
    return {target, target, false};
}

bool ShowsFrame(const PaceStep& step, int64_t nowNs, int64_t frameNs) {
    return !step.behind || nowNs < step.due + frameNs;
}

int64_t DueOfFrame(const Pacer& pacer, int64_t modelNs, uint64_t frameCount, uint64_t frame, double frameNs) {
    // Converted before subtracting, as an earlier `frame` would wrap round in unsigned arithmetic.
    const double ahead = (static_cast<double>(frame) - static_cast<double>(frameCount)) * frameNs;
    return pacer.origin + modelNs + static_cast<int64_t>(ahead);
}

uint64_t IdleWakeFrame(uint64_t frameCount, int period) {
    if (period <= 0) return 0;
    const uint64_t p = static_cast<uint64_t>(period);
    // Count 20 with period 16 gives (1 + 1) * 16 - 1 = 31.
    return (frameCount / p + 1) * p - 1;
}

void EndIdleSleep(Pacer& pacer, int64_t nowNs) { pacer.sleptUntil = nowNs; }

}  // namespace hostcore
