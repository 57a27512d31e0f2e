/*
 * Builds the exception texts on demand from the numbers or coordinates each object carries;
 * GetText is virtual, so a handler holding a base reference still gets the thrown type's text.
 */
#include "recognition/engine/LocExc.h"

std::string CLocExc::GetText() const {
    return "CLocExc - unknown";
}

// Shared by the index exceptions, which pass their own class name: 12 gives
// "CLocExc_BadNumStem(12)".
std::string CLocExc_BadNum::FormatNumber(const char* name) const {
    return std::string(name) + "(" + std::to_string(m_number) + ")";
}

std::string CLocExc_BadNum::GetText() const {
    return FormatNumber("CLocExc_BadNum");
}

std::string CLocExc_BadNumStem::GetText() const {
    return FormatNumber("CLocExc_BadNumStem");
}

std::string CLocExc_BadNumStave::GetText() const {
    return FormatNumber("CLocExc_BadNumStave");
}

std::string CLocExc_BadNumNote::GetText() const {
    return FormatNumber("CLocExc_BadNumNote");
}

std::string CLocExc_BadStaveParamsTrBufNum::GetText() const {
    return FormatNumber("CLocExc_BadStaveParamsTrBufNum");
}

std::string CLocExc_BadRect::GetText() const {
    return "CLocExc_BadRect(" + std::to_string(m_left) + "," + std::to_string(m_top) + "," +
           std::to_string(m_right) + "," + std::to_string(m_bottom) + ")";
}
