#pragma once

// Sets a flag for a scope and restores its old value on every path out of it (a document's ready, busy and
// exporting flags).
class CFlagRestorer {
public:
    CFlagRestorer(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~CFlagRestorer() { m_flag = m_old; }
    CFlagRestorer(const CFlagRestorer&) = delete;
    CFlagRestorer& operator=(const CFlagRestorer&) = delete;

private:
    bool& m_flag;
    bool m_old;
};
