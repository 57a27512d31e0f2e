#pragma once

#include <cstdint>
#include <vector>

// The feature vector of one glyph: the 183 measurements the glyph feature extractor writes and the
// character classifier tree and the linear glyph classifiers read.
class CVector {
public:
    // An empty vector.
    CVector() = default;
    // count values, all 0.
    explicit CVector(int32_t count) : m_values(count > 0 ? size_t(count) : 0, 0.0) {}

    // Replaces the values by count values copied from source, or by count zeros when source is null.
    void Set(int32_t count, const double* source) {
        if (count <= 0) {
            m_values.clear();
            return;
        }
        if (source)
            m_values.assign(source, source + count);
        else
            m_values.assign(size_t(count), 0.0);
    }

    int32_t GetCount() const { return int32_t(m_values.size()); }
    // Element access; i must lie inside the vector.
    double GetAt(int32_t i) const { return m_values[size_t(i)]; }
    void SetAt(int32_t i, double value) { m_values[size_t(i)] = value; }
    // The values as one array; null for an empty vector.
    const double* GetData() const { return m_values.empty() ? nullptr : m_values.data(); }
    double* GetData() { return m_values.empty() ? nullptr : m_values.data(); }

private:
    std::vector<double> m_values;
};
