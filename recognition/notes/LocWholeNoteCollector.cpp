#include "recognition/notes/LocWholeNoteCollector.h"

#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

CLocWholeNoteCollector::CLocWholeNoteCollector(int32_t owner, CLocPageHub& hub)
    : m_owner(owner), m_hub(hub) {}

CLocWholeNoteCollector::~CLocWholeNoteCollector() = default;

bool CLocWholeNoteCollector::AddHeads(int, std::span<const TWholeHead>) {
    return false;
}

bool CLocWholeNoteCollector::FileChords() {
    return false;
}

int CLocWholeNoteCollector::CountLedgerLines(const CLocPageHub&, int, const TPixelRect&, int) {
    return 0;
}
