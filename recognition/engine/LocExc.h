#pragma once

#include <string>

// Exceptions of the recognition stages. A stage that finds a broken invariant (an index outside a fixed
// table, a full table, missing set-up) throws one of these by value; the stages catch them per item and go
// on, and the page driver contains whatever escapes by failing the page. The objects are small values: the
// text is made only when GetText is called.
class CLocExc {
public:
    virtual ~CLocExc() = default;
    virtual std::string GetText() const;
};

// An index outside a table. The stored number is the index that was asked for.
class CLocExc_BadNum : public CLocExc {
public:
    explicit CLocExc_BadNum(int number) : m_number(number) {}
    int GetNumber() const { return m_number; }
    std::string GetText() const override;

protected:
    std::string FormatNumber(const char* name) const;

private:
    int m_number;
};

class CLocExc_BadNumStem : public CLocExc_BadNum {
public:
    using CLocExc_BadNum::CLocExc_BadNum;
    std::string GetText() const override;
};

class CLocExc_BadNumStave : public CLocExc_BadNum {
public:
    using CLocExc_BadNum::CLocExc_BadNum;
    std::string GetText() const override;
};

class CLocExc_BadNumNote : public CLocExc_BadNum {
public:
    using CLocExc_BadNum::CLocExc_BadNum;
    std::string GetText() const override;
};

class CLocExc_BadStaveParamsTrBufNum : public CLocExc_BadNum {
public:
    using CLocExc_BadNum::CLocExc_BadNum;
    std::string GetText() const override;
};

// An impossible rectangle; keeps its four coordinates.
class CLocExc_BadRect : public CLocExc {
public:
    CLocExc_BadRect(int left, int top, int right, int bottom)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}
    int GetLeft() const { return m_left; }
    int GetTop() const { return m_top; }
    int GetRight() const { return m_right; }
    int GetBottom() const { return m_bottom; }
    std::string GetText() const override;

private:
    int m_left, m_top, m_right, m_bottom;
};

// Exceptions without data; each one's text is its class name.
#define QUILLORA_LOC_EXC_PLAIN(Name)                                                                         \
    class Name : public CLocExc {                                                                            \
    public:                                                                                                  \
        std::string GetText() const override { return #Name; }                                               \
    };

QUILLORA_LOC_EXC_PLAIN(CLocExc_BadStaveParams)
QUILLORA_LOC_EXC_PLAIN(CLocExc_BadStaveParamsCut)
QUILLORA_LOC_EXC_PLAIN(CLocExc_BadStaveParamsTrBuf)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NoEmptyStem)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NoEmptyNote)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NoEmptyNoteTry)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NoTakenNote)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NoMemory)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NoStemsInBeam)
QUILLORA_LOC_EXC_PLAIN(CLocExc_NotRecognizedBeam)

#undef QUILLORA_LOC_EXC_PLAIN
