/*
 * Clears the generated events while the group's bases still exist.
 */
#include "midi/model/MidiNormalEventAddingGroup.h"

CMidiNormalEventAddingGroup::~CMidiNormalEventAddingGroup() {
    m_generated.RemoveAll();
}
