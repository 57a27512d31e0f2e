#include "recognition/notes/MarkDetector.h"

// Every detector answers "nothing found" for now: no bit is set and no box is written.

uint32_t MarkDetector::FindFermata(const TMarkSearch& /*search*/, TShortRect& /*above*/,
                                   TShortRect& /*below*/) {
    return 0;
}

uint32_t MarkDetector::FindBowing(const TMarkSearch& /*search*/, TShortRect& /*bracket*/,
                                  TShortRect& /*angle*/) {
    return 0;
}

uint32_t MarkDetector::FindAccent(const TMarkSearch& /*search*/, TShortRect& /*above*/,
                                  TShortRect& /*below*/) {
    return 0;
}

uint32_t MarkDetector::FindStrongAccent(const TMarkSearch& /*search*/, TShortRect& /*above*/,
                                        TShortRect& /*below*/) {
    return 0;
}

uint32_t MarkDetector::FindTenuto(const TMarkSearch& /*search*/, TShortRect& /*above*/,
                                  TShortRect& /*below*/) {
    return 0;
}

uint32_t MarkDetector::FindStaccato(const TMarkSearch& /*search*/, TShortRect& /*above*/,
                                    TShortRect& /*below*/) {
    return 0;
}
