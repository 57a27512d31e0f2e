/*
 * Walks one staff of a NIFF file and turns the relative placements of its objects into system
 * positions. CollectObjects moves the shared cursor, so it runs first. A pass then feeds each time
 * slice to TimeSlice in file order, because PlacedX measures from the position that the latest
 * slice left behind.
 */
#include "exchange/niff/import/NiffStaffWalk.h"

std::vector<CNiffReadChunk> CNiffStaffWalk::CollectObjects() {
    std::vector<CNiffReadChunk> objects;
    m_reader.NextObject(m_cursor, -4);
    for (CNiffReadChunk object = m_reader.NextObject(m_cursor, 0); object;
         object = m_reader.NextObject(m_cursor, 1))
        objects.push_back(object);
    return objects;
}

void CNiffStaffWalk::TimeSlice(const CNiffReadChunk& slice) {
    int32_t horizontal = 0;
    int32_t vertical = 0;
    Placement(slice, horizontal, vertical);
    TimeSlice(slice.GetByte(0), horizontal, vertical);
}

void CNiffStaffWalk::TimeSlice(int type, int32_t horizontal, int32_t vertical) {
    if (type == kMeasureStartSlice) {
        // Measure starts accumulate. A start slice at 100 gives M = X = 100, an event slice at 40
        // then gives X = 140, and another start slice at 500 moves both to 600.
        m_measureStart += horizontal;
        m_x = m_measureStart;
    } else {
        m_x = m_measureStart + horizontal;
    }
    m_vertical = vertical;
}

bool CNiffStaffWalk::Placement(const CNiffReadChunk& chunk, int32_t& horizontal, int32_t& vertical) const {
    int16_t h = 0;
    int16_t v = 0;
    const bool found = CNiffRead::GetPlacement(m_reader.FindTag(chunk, CNiffRead::TagAbsPlace), h, v);
    horizontal = found ? h : 0;
    vertical = found ? v : 0;
    return found;
}

int32_t CNiffStaffWalk::PlacedX(const CNiffReadChunk& chunk) const {
    int32_t horizontal = 0;
    int32_t vertical = 0;
    Placement(chunk, horizontal, vertical);
    return At(horizontal);
}

int CNiffStaffWalk::LogPlaceVertical(const CNiffReadChunk& chunk) const {
    const CNiffReadTag logPlace = m_reader.FindTag(chunk, CNiffRead::TagLogPlace);
    // A tag shorter than two bytes counts as absent, so byte 1 is read only when it exists.
    return logPlace && logPlace.GetSize() >= 2 ? logPlace.GetByte(1) : 0;
}

bool CNiffStaffWalk::IsAnchoredTo(const CNiffReadChunk& chunk, uint32_t fourCC) const {
    const CNiffReadTag anchor = m_reader.FindTag(chunk, CNiffRead::TagAnchorOvr);
    return anchor && anchor.GetSize() >= 4 && uint32_t(anchor.GetLong(0)) == fourCC;
}
