#include "ui/score/PasteManager.h"

#include "app/Quillora4Doc.h"

// SKELETON: filled by the paste work.
CPasteManager::CPasteManager() = default;

CPasteManager::~CPasteManager() {
    Clear();
}

int32_t CPasteManager::CountPartsWithSelection(CScore&) {
    return 0;
}

void CPasteManager::Copy(CPart&, bool, bool) {}

void CPasteManager::CopyStaff(CPart&, bool, int32_t) {}

bool CPasteManager::PasteMeasures(CSystemManager&, int32_t, COperationTransaction*, bool) {
    return false;
}

bool CPasteManager::PasteAtPosition(CMeasure&, int32_t, COperationTransaction*, bool) {
    return false;
}

void CPasteManager::Clear() {
    m_clipboardPart = nullptr;
}
