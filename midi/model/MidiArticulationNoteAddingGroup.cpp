#include "midi/model/MidiArticulationNoteAddingGroup.h"

CMidiArticulationNoteAddingGroup::~CMidiArticulationNoteAddingGroup() {
    m_generated.RemoveAll();
}
