#include "recognition/notes/LocTrillTest.h"

CLocTrillTest::CLocTrillTest(CLocPageHub& hub) : m_hub(hub) {}

TTrillResult CLocTrillTest::Test(const TBox&) {
    return {};
}
