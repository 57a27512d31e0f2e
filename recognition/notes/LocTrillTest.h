#pragma once

#include <cstdint>

#include "recognition/engine/Box.h"

class CLocPageHub;

// The trill test's answer: the trill sign's box and the trill net's class (201 is a trill; 0 refused).
struct TTrillResult {
    TBox box;
    int32_t classId = 0;
};

// Decides whether a leftover candidate of the dispatcher is a trill sign ("tr" with its wavy tail).
class CLocTrillTest {
public:
    static constexpr int kTrillClass = 201;

    explicit CLocTrillTest(CLocPageHub& hub);
    TTrillResult Test(const TBox& candidate);

private:
    CLocPageHub& m_hub;
};
