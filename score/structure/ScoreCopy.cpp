// Copying a score into another document, and choosing the part that carries the automatic drum track.

#include <memory>

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"

std::unique_ptr<CScore> CScore::CloneForDocument(CDocumentContext* document, CPart* part) {
    auto clone = std::make_unique<CScore>();
    clone->SetDocument(document);
    auto copyPart = [&](CPart* source) {
        std::unique_ptr<CPart> copy = source->Clone(clone.get());
        if (!copy)
            return false;
        CPart* added = copy.get();
        clone->AddPart(std::move(copy));
        if (source == m_drumPart)
            clone->SetDrumPart(added);
        return true;
    };
    if (part) {
        if (!copyPart(part))
            return nullptr;
    } else {
        for (int i = 0; i < GetPartCount(); ++i) {
            if (!copyPart(GetPart(i)))
                return nullptr;
        }
    }
    clone->CopyTablesFrom(*this);
    clone->m_drumTrack = m_drumTrack;
    clone->SetDefaultTempoDirect(m_tempoUnit, m_tempoDots, m_tempoRate);
    clone->SetTitleAndComposer(m_title, m_composer);
    clone->SetParamDirect(0, GetParam(0));
    clone->Relayout(nullptr);
    return clone;
}

int32_t CScore::SetDrumTrack(const CDrumTrackSettings* settings, CPart* part) {
    m_drumTrack = settings ? *settings : CDrumTrackSettings();
    SetDrumPart(part);
    auto* midi = dynamic_cast<CMidi*>(GetCounterpart());
    if (!midi)
        return 0;
    // A drum track needs a named pattern that holds events; without one no part keeps a track.
    CMidiPart* drumPart = m_drumPart ? dynamic_cast<CMidiPart*>(m_drumPart->GetCounterpart()) : nullptr;
    if (drumPart && !m_drumTrack.EnsureLoaded())
        drumPart = nullptr;
    midi->SetDrumPart(drumPart);
    return 1;
}
