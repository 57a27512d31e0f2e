/*
 * Does exact fraction arithmetic and keeps a staff's clock with it. AdvanceEvent records the
 * duration of each entry sounding at the current event, NextEvent then moves eventTime on by the
 * shortest of them, and StartMeasure moves measureStart and resets eventTime, which counts from
 * that start. The three share the pending durations and measureNumber, so their call order
 * matters.
 */
#include "exchange/niff/export/Zud_FIN.h"

// Times and durations of the staff walk: fractions of whole notes and the per-staff timing rules.

uint64_t CZud_FIN::CRatio::Gcd(uint64_t a, uint64_t b) {
    // Euclid's remainders give the same divisor as repeated subtraction without its run time on an
    // "infinite" numerator.
    while (b != 0) {
        uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

CZud_FIN::CRatio& CZud_FIN::CRatio::Reduce() {
    // For 0/8 the divisor is 8 and the result 0/1; for 0/0 it is 0, which the test below keeps out
    // of the division.
    uint64_t g = Gcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    return *this;
}

CZud_FIN::CRatio CZud_FIN::CRatio::operator+(const CRatio& other) const {
    uint64_t q = den ? den : 1;
    uint64_t s = other.den ? other.den : 1;
    uint64_t g = Gcd(q, s);
    // Dividing before multiplying keeps the common multiple small: 1/4 + 1/6 has g = 2, m = 12 and
    // gives 3/12 + 2/12 = 5/12.
    uint64_t m = q / g * s;
    return CRatio(num * (m / q) + other.num * (m / s), m);
}

bool CZud_FIN::CRatio::operator<(const CRatio& other) const {
    // Cross-multiplied over the common multiple; 128-bit products keep large values exact.
    unsigned __int128 left = static_cast<unsigned __int128>(num) * (other.den ? other.den : 1);
    unsigned __int128 right = static_cast<unsigned __int128>(other.num) * (den ? den : 1);
    return left < right;
}

bool CZud_FIN::CRatio::operator==(const CRatio& other) const {
    unsigned __int128 left = static_cast<unsigned __int128>(num) * (other.den ? other.den : 1);
    unsigned __int128 right = static_cast<unsigned __int128>(other.num) * (den ? den : 1);
    return left == right;
}

CZud_FIN::CRatio CZud_FIN::GetChordDuration(int32_t code, int32_t dots, bool isRest, const CRatio& meter) {
    CRatio value;
    // Code 1 and a rest of code 2 follow the meter: in 3/4 they last 6/4 and 3/4.
    if (code == 1)
        value = CRatio(meter.num * 2, meter.den);
    else if (code == 2 && isRest)
        value = meter;
    else if (code >= 2 && code <= 40)
        value = CRatio(1, uint64_t(1) << (code - 2));
    else
        value = CRatio(1, 1);
    // Each dot adds half of what the previous one added: n/d -> (n + 2n')/2d with the undotted numerator.
    uint64_t undotted = value.num;
    // From 1/4 one dot gives (1 + 2)/8 = 3/8 and two give (1 + 6)/16 = 7/16.
    for (int32_t i = 0; i < dots && i < 16; ++i) {
        value.num = undotted + 2 * value.num;
        value.den *= 2;
    }
    return value.Reduce();
}

void CZud_FIN::CStaffTiming::AdvanceEvent(const CRatio& duration) {
    // The first entry has no predecessor; folding in the zero that NextEvent left in lastDuration
    // would make the minimum zero.
    if (firstInEvent)
        firstInEvent = false;
    else
        shortestPending = CRatio::Min(shortestPending, lastDuration);
    eventDuration = eventTime == meter ? CRatio(0, 1) : duration;
    lastDuration = eventDuration;
}

void CZud_FIN::CStaffTiming::NextEvent(int32_t number) {
    // AdvanceEvent folds in only earlier entries, so the last one is still outstanding here.
    shortestPending = CRatio::Min(shortestPending, lastDuration);
    if (number != 0) {
        eventTime = meter.Times(int64_t(number) - measureNumber);
    } else {
        eventTime = eventTime + shortestPending;
        if (eventTime > meter)
            eventTime = meter;
    }
    shortestPending = CRatio::Infinite();
    eventDuration = CRatio(0, 1);
    lastDuration = CRatio(0, 1);
    firstInEvent = true;
}

void CZud_FIN::CStaffTiming::StartMeasure(int32_t barlineMeasureNumber, uint32_t endingStart,
                                          bool endingEnd) {
    // Needs the old measureNumber, so it runs before the assignment below: from 3 to 5 in 3/4 adds
    // 6/4.
    measureStart = measureStart + meter.Times(int64_t(barlineMeasureNumber) - measureNumber);
    measureNumber = barlineMeasureNumber;
    eventTime = CRatio(0, 1);
    if (endingStart != 0 && !endingEnd) {
        firstSaved = measureStart;
        secondSaved = CRatio(0, 1);
    } else if (endingStart != 0 && endingEnd) {
        // A further ending starts over at the first one's time, while secondSaved keeps the latest
        // end reached.
        secondSaved = CRatio::Max(secondSaved, measureStart);
        measureStart = firstSaved;
    } else if (endingStart == 0 && endingEnd) {
        // After the last ending, time goes on from the longest: ends at 6 and 5 give 6.
        measureStart = CRatio::Max(measureStart, secondSaved);
        secondSaved = CRatio(0, 1);
    }
}
