#pragma once

class CLocPageHub;
class CLocStaveParams;
class CLocStem;
struct TLocBeamTrace;

// The search for the beams at a stem's two ends by their slope, the second way of finding them beside the
// traces from the stem's edges. Made on the stack for one stem.
//
// Today the search itself comes with beam recognition: FindEndBeams clears both lines and finds none.
class CLocStemBeamSearch {
public:
    CLocStemBeamSearch(const CLocStem& stem, CLocPageHub* hub, const CLocStaveParams& params);

    // The beam line at the top end into top and at the bottom end into bottom, each bound to the hub; a line
    // that is not found is left cleared. Today both are left cleared.
    void FindEndBeams(TLocBeamTrace& top, TLocBeamTrace& bottom);

private:
    const CLocStem& m_stem;
    CLocPageHub* m_hub;
    const CLocStaveParams& m_params;
};
