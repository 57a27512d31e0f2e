#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

// A list of plain values (pointers, ids, sort keys) that keeps up to N of them inside itself and
// moves to the heap only beyond that. The per-measure passes of a recomputation (the measure's groups, their
// sort keys, the notes to check for overlaps) make such a list for every measure, and almost all of them hold
// a handful of entries: a whole-score build would otherwise allocate and free one for each of tens of
// thousands of measures. Each note's list of its performance groups is one as well: it seldom holds more
// than a few (the chord's articulations, a slur, a hairpin), and a build of a marked score fills one for
// every note.
template <typename T, size_t N> class CMidiSmallList {
public:
    CMidiSmallList() = default;
    template <typename Iterator> CMidiSmallList(Iterator first, Iterator last) {
        for (; first != last; ++first)
            push_back(*first);
    }
    CMidiSmallList(const CMidiSmallList&) = delete;
    CMidiSmallList& operator=(const CMidiSmallList&) = delete;

    void push_back(const T& value) {
        if (m_heap.empty() && m_size < N) {
            m_inline[m_size++] = value;
            return;
        }
        if (m_heap.empty()) {
            m_heap.reserve(2 * N);
            m_heap.assign(m_inline.begin(), m_inline.begin() + std::ptrdiff_t(m_size));
        }
        m_heap.push_back(value);
        ++m_size;
    }
    // Takes out the entry at position (a pointer into the list); the later ones move up.
    void erase(T* position) {
        if (!m_heap.empty()) {
            m_heap.erase(m_heap.begin() + (position - m_heap.data()));
        } else {
            std::move(position + 1, end(), position);
        }
        --m_size;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    T* end() { return begin() + m_size; }
    const T* begin() const { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    const T* end() const { return begin() + m_size; }
    T& front() { return *begin(); }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }

private:
    std::array<T, N> m_inline{};
    std::vector<T> m_heap;
    size_t m_size = 0;
};
