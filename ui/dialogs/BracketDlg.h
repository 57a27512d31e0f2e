#pragma once

#include <cstdint>

class CStaffBracketing;
class QWidget;

// The bracketing editor behind the score view's "&None", "&Brace" and "&Grand Staff" commands: it works on
// a snapshot of the current part's staves (CStaffBracketing) and never shows a window. Only the brace and
// grand-staff bits change; the barline grouping stays as it is.
class CBracketDlg {
public:
    // The grouping kinds ApplyToStaves takes.
    static constexpr int32_t kKindNone = 0;
    static constexpr int32_t kKindBrace = 16;
    static constexpr int32_t kKindGrandStaff = 256;
    // The brace and grand-staff bits of a staff's group word.
    static constexpr uint32_t kGroupingMask = 0x770;
    // A kind's in-group, first-staff and last-staff bits are the kind, twice it and four times it.
    static constexpr uint32_t kBraceBits = 0x070;
    static constexpr uint32_t kGrandStaffBits = 0x700;

    // No window is created; the parent is only kept for the framework's sake.
    explicit CBracketDlg(CStaffBracketing* snapshot, QWidget* parent = nullptr);

    // Kind 0 clears the brace and grand-staff bits of every staff; kind 16 (brace) or 256 (grand staff)
    // clears them and makes one group of that kind from the first staff to the last. Any other kind only
    // clears. Returns the number of staves.
    int32_t ApplyToStaves(int32_t kind);

private:
    CStaffBracketing* m_snapshot;
};
