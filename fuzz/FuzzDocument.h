#pragma once

// The document a fuzzed score loads into: an id counter, the document settings the grid reads and an
// instrument list for the staves' voices, as the score document gives them.

#include "midi/model/MidiInstrumentList.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

class CFuzzDocument : public CDocumentContext {
public:
    CFuzzDocument() : instruments(&counter) {
        settings.CreatePreferenceSet(false);
        settings.AddInt(CSystemManager::kPreferenceStartingNumber, false, 1);
        settings.AddInt(8254, false, 0); // clefs shown on every system
        settings.AddInt(CSystem::kPreferencePlayAsWritten, false, 0);
    }

    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
    CMidiInstrumentList instruments;
};
