/*
 * Clears the generated notes while the group's bases still exist.
 */
#include "midi/model/MidiNormalNoteAddingGroup.h"

CMidiNormalNoteAddingGroup::~CMidiNormalNoteAddingGroup() {
    m_generated.RemoveAll();
}
