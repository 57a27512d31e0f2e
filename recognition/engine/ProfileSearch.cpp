/*
 * Both searches walk a profile backwards and stop at the first hit, subtracting range.first from
 * the position to index the profile.
 */
#include "recognition/engine/ProfileSearch.h"

int FindLastBelow(int threshold, const TProfileRange& range, const int16_t* profile) {
    if (range.last <= range.first)
        return range.last - 1;
    for (int p = range.last - 1; p >= range.first; --p) {
        if (profile[p - range.first] < threshold)
            return p;
    }
    return range.first - 1;
}

int FindLastAtLeast(int threshold, const TProfileRange& range, const int16_t* profile) {
    if (range.last <= range.first)
        return range.last - 1;
    for (int p = range.last - 1; p >= range.first; --p) {
        if (profile[p - range.first] >= threshold)
            return p;
    }
    // With first 0 a miss gives -1, so callers must keep the result signed.
    return range.first - 1;
}
