#include "ui/midi/MidiSystemDialog.h"

#include <QComboBox>

CMidiSystemDialog::CMidiSystemDialog(const CMidiSystem* system, QWidget* parent)
    : CMidiSignatureDialog("System settings", kTemplateId, parent) {
    ReadSystem(system);
}

void CMidiSystemDialog::InitDialog() {
    CMidiSignatureDialog::InitDialog();
    // From here on the fields hold the list indexes.
    m_numerator = m_numeratorList->currentIndex();
    m_denominator = m_denominatorList->currentIndex();
}
