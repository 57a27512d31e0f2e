#include "score/structure/ScoreFile.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "score/model/DocumentContext.h"
#include "score/model/DrumKitTable.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PaletteStateRecord.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/structure/ZudLegacyReader.h"
#include "score/undo/OperationTransaction.h"

namespace {
constexpr uint32_t kTagScore = MakeTag("scor");

// The drum pan and volume a save stores: those of the drum track's first pan (controller 10) and volume
// (controller 7) events as 7-bit values; without a drum track, or without such an event, the score's own.
void GetDrumMixToWrite(const CScore& score, int32_t& pan, int32_t& volume) {
    pan = score.GetDrumPan();
    volume = score.GetDrumVolume();
    CPart* drumPart = score.GetDrumPart();
    auto* part = drumPart ? dynamic_cast<CMidiPart*>(drumPart->GetCounterpart()) : nullptr;
    CMidiTrack* track = part ? part->GetDrumTrackIfAny() : nullptr;
    bool panFound = false;
    bool volumeFound = false;
    for (int m = 0; track && m < track->GetMeasureCount() && !(panFound && volumeFound); ++m) {
        CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount() && !(panFound && volumeFound); ++i) {
            auto* control = dynamic_cast<CMidiControlEvent*>(measure->GetEvent(i));
            if (!control)
                continue;
            const int32_t value = int32_t(control->GetMessage(0) >> 16) & 0x7F;
            if (control->GetController() == 10 && !panFound) {
                pan = value;
                panFound = true;
            } else if (control->GetController() == 7 && !volumeFound) {
                volume = value;
                volumeFound = true;
            }
        }
    }
}

// Step 12 and 13 of a load: key signatures chained, clefs relinked, the spanning symbols' pieces rebuilt
// (tuplets collect their chords and rests, which scales their durations) and the pedals' visitors made along
// every staff; then the voices of every event arranged, the timing of every measure, and last the dynamics in
// force along every staff.
void FinishLoadedScore(CScore& score) {
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        if (!grid)
            continue;
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            if (CStaff* staff = grid->GetStaff(row)) {
                staff->LinkKeysAndClefs();
                staff->RefreshLongChunks();
                staff->UpdatePedals();
            }
        }
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            CSystem* system = grid->GetSystem(column);
            for (int row = 0; system && row < system->GetMeasureCount(); ++row) {
                CMeasure* measure = system->GetMeasure(row);
                if (!measure)
                    continue;
                // The file keeps no head or accidental columns: each event arranges its loaded voices as it
                // does whenever they change.
                measure->UpdateVerticalLayouts();
                measure->ComputeEventTimes(false);
            }
        }
        // The chunk lists are in order now: the dynamics in force follow them.
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            if (CStaff* staff = grid->GetStaff(row))
                staff->RelinkDynamics();
        }
    }
}

// The staves' voices take their instruments from the document's list as they are read. When a load fails
// the staves read are freed, and DropAdded removes the instruments they added, so the document is as it
// was.
class CLoadedInstruments {
public:
    explicit CLoadedInstruments(CDocumentContext* document)
        : m_list(document ? document->GetInstrumentList() : nullptr),
          m_countBefore(m_list ? m_list->GetCount() : 0) {}

    void DropAdded() const {
        while (m_list && m_list->GetCount() > m_countBefore)
            m_list->RemoveAndDelete(m_list->GetAt(m_list->GetCount() - 1));
    }

private:
    CMidiInstrumentList* m_list;
    int m_countBefore;
};

// Runs the reading as the worker of a progress dialog whose status names the file (on the calling thread in
// quiet mode); nothing else touches the score until it has ended. True when the work succeeded; after a
// failure the instruments the staves read added to the document's list are gone again.
template <typename Work>
bool RunLoadWorker(const std::filesystem::path& path, CDocumentContext* document, Work&& work) {
    const CLoadedInstruments instruments(document);
    bool succeeded = false;
    CProgressDlg progress(
        [&](CProgressDlg& dialog, void*) -> int32_t {
            succeeded = work(dialog);
            return succeeded ? 1 : 0;
        },
        nullptr);
    std::string status = LoadString(CScoreFile::kMessageLoadingFile);
    if (size_t at = status.find("%s"); at != std::string::npos)
        status.replace(at, 2, path.filename().string());
    progress.SetStatusText(status);
    if (progress.RunWorker() != 0 && succeeded)
        return true;
    instruments.DropAdded();
    return false;
}

CScoreFile::SResult Fail(uint32_t messageId, const std::filesystem::path& path) {
    CScoreFile::SResult result;
    result.messageId = messageId;
    result.message = CScoreFile::MessageText(messageId, path);
    return result;
}
} // namespace

// ---- Saving -----------------------------------------------------------------------------------------------

bool CScoreFile::SaveZud(CScore& score, CZudWriter& writer, bool selectedPartsOnly) {
    std::vector<CPart*> parts;
    if (selectedPartsOnly)
        score.CountPartsInSelection(); // refreshes every part's in-selection flag
    for (int i = 0; i < score.GetPartCount(); ++i) {
        CPart* part = score.GetPart(i);
        if (part && (!selectedPartsOnly || part->IsInSelection()))
            parts.push_back(part);
    }
    writer.WriteHeader();
    writer.BeginRecord(kTagScore, score.GetId());
    // The part count is a u16 field: a score with more parts than it can list cannot be saved.
    if (parts.size() > CZudWriter::kMaxFieldCount) {
        writer.EndRecord();
        return false;
    }
    writer.WriteU16(uint16_t(parts.size()));
    for (const CPart* part : parts)
        writer.WriteI32(part->GetId());
    WriteBody(score, writer);
    writer.EndRecord();
    for (CPart* part : parts)
        part->Save(writer, false);
    return !writer.Failed();
}

void CScoreFile::WriteBody(const CScore& score, CZudWriter& writer) {
    writer.WriteString(score.GetTitle());
    writer.WriteString(score.GetComposer());
    int32_t unit = 0, dots = 0, rate = 0;
    score.GetDefaultTempo(unit, dots, rate);
    writer.WriteU16(uint16_t(unit));
    writer.WriteU8(uint8_t(dots));
    writer.WriteU16(uint16_t(rate));
    score.GetInstrumentTable().WriteZud(writer);
    score.GetTextStyles().WriteZud(writer);
    if (const IPropertiesOwner* settings = score.GetSettings()) {
        settings->WriteToDocument(writer);
    } else {
        // The two settings blocks, each ended by an id of 0.
        writer.WriteU32(0);
        writer.WriteU32(0);
    }
    // The document's palette state; a score without a document writes an invalid one.
    CDocumentContext* document = score.GetDocument();
    if (const CPaletteStateRecord* palette = document ? document->GetPaletteState() : nullptr)
        palette->Write(writer);
    else
        CPaletteStateRecord().Write(writer);
    score.GetDrumTrackSettings().Write(writer);
    writer.WriteI32(score.GetDrumPart() ? score.GetDrumPart()->GetId() : 0);
    // The output volumes are the sequence's while one is linked (the console changes them there); without
    // one the score's own stored values go back out as read.
    const CMidi* midi = score.GetMidi();
    for (int device = 0; device < CScore::kVolumeCount; ++device) {
        const int32_t left = midi ? midi->GetLeftLevel(device) : score.GetLeftVolume(device);
        const int32_t right = midi ? midi->GetRightLevel(device) : score.GetRightVolume(device);
        writer.WriteU16(uint16_t(std::clamp(left, 0, 0xFFFF)));
        writer.WriteU16(uint16_t(std::clamp(right, 0, 0xFFFF)));
    }
    int32_t drumPan = 0;
    int32_t drumVolume = 0;
    GetDrumMixToWrite(score, drumPan, drumVolume);
    writer.WriteI32(drumPan);
    writer.WriteI32(drumVolume);
    writer.WriteU8(score.GetParam(0) != 0 ? 1 : 0);
}

CScoreFile::SResult CScoreFile::SaveFile(CScore& score, const std::filesystem::path& path) {
    CZudWriter writer(path);
    if (!SaveZud(score, writer, false))
        return Fail(kMessageScoreTooLarge, path);
    if (!writer.SaveFile())
        return Fail(writer.GetErrorId() ? writer.GetErrorId() : kMessageCannotWriteFile, path);
    SResult result;
    result.ok = true;
    return result;
}

// ---- Loading ----------------------------------------------------------------------------------------------

void CScoreFile::ReadBody(CScore& score, CZudReader& reader) {
    // The body is read field by field up to the end of the data; a field cut off there sets the overrun flag.
    const uint16_t version = reader.GetVersion();
    std::string title = score.GetTitle();
    std::string composer = score.GetComposer();
    reader.ReadStringField(title);
    reader.ReadStringField(composer);
    score.SetTitleAndComposer(title, composer);
    int32_t unit = 0, dots = 0, rate = 0;
    score.GetDefaultTempo(unit, dots, rate);
    reader.ReadBE(unit, 2);
    reader.ReadBE(dots, 1);
    reader.ReadBE(rate, 2);
    score.SetDefaultTempoDirect(unit, dots, rate);
    // Each table is read whole or not at all: one that does not fit before the record's end leaves the
    // score's own.
    score.GetInstrumentTable().ReadZud(reader);
    score.GetTextStyles().ReadZud(reader);
    // A settings block cut off by the record's end keeps the entries read before the cut.
    if (IPropertiesOwner* settings = score.GetSettings()) {
        settings->ReadFromDocument(reader);
    } else {
        IPropertiesOwner none;
        none.ReadFromDocument(reader);
    }
    if (version >= kFirstVersionWithToolStates) {
        // Without a document the record is read and dropped.
        CDocumentContext* document = score.GetDocument();
        CPaletteStateRecord scratch;
        CPaletteStateRecord* palette = document ? document->GetPaletteState() : nullptr;
        (palette ? *palette : scratch).Read(reader);
    }
    score.GetDrumTrackSettings().Read(reader);
    if (version >= kFirstVersionWithDrumPartId) {
        int32_t drumPartId = score.GetStoredDrumPartId();
        reader.ReadField(drumPartId);
        score.SetStoredDrumPartId(drumPartId);
    }
    if (version < kFirstVersionWithoutDrumKitNotes && reader.FieldFits(kDrumKitNoteCount)) {
        std::array<CDrumKitTable::Kit, CDrumKitTable::kKitCount> kits = reader.GetDrumKits().GetKits();
        reader.ReadBytes(kits[CDrumKitTable::kKitCount - 1].data(), kDrumKitNoteCount);
        reader.GetDrumKits().SetKits(kits);
    }
    if (version >= kFirstVersionWithVolumes) {
        for (int device = 0; device < CScore::kVolumeCount; ++device) {
            int32_t left = score.GetLeftVolume(device);
            int32_t right = score.GetRightVolume(device);
            reader.ReadBE(left, 2);
            reader.ReadBE(right, 2);
            score.SetVolumes(device, left, right);
        }
    }
    if (version >= kFirstVersionWithDrumMix) {
        // The document's percussion instrument takes them (its setters clamp them to 0..127); the score keeps
        // them as read, to write them back while no drum track holds a mix of its own.
        int32_t pan = score.GetDrumPan();
        int32_t volume = score.GetDrumVolume();
        const bool panRead = reader.ReadField(pan);
        const bool volumeRead = reader.ReadField(volume);
        score.SetDrumMix(pan, volume);
        CDocumentContext* document = score.GetDocument();
        if (CMidiInstrumentList* list = document ? document->GetInstrumentList() : nullptr) {
            CMidiInstrument* percussion = list->GetPercussionInstrument();
            if (panRead)
                percussion->SetPan(pan);
            if (volumeRead)
                percussion->SetVolume(volume);
        }
    }
    if (version >= kFirstVersionWithLayoutFlag && reader.FieldFits(1))
        score.SetParamDirect(0, reader.ReadU8() != 0 ? 1 : 0);
}

CScoreFile::SResult CScoreFile::LoadZud(CScore& score, CDocumentContext* document, CZudReader& reader) {
    const std::filesystem::path& path = reader.GetPath();
    score.SetDocument(document);
    reader.ReadHeader();
    if (reader.Overrun() || (reader.GetMagic() != kMagic && reader.GetMagic() != kAlternateMagic))
        return Fail(kMessageNotScoreFile, path);
    if (reader.GetVersion() > kVersion)
        return Fail(kMessageIncorrectVersion, path);
    if (reader.GetVersion() < kFirstVersion)
        return LoadOlderZud(score, reader);

    const bool read = RunLoadWorker(path, document, [&](CProgressDlg& dialog) {
        dialog.BeginPhase(8);
        // The score record: its header (tag, length and id are read and ignored; the score keeps its own
        // id), the part ids and the body, field by field. The length field is not trusted: a record
        // longer than 65535 bytes was stored with its length wrapped. The record stream proper starts
        // where the body ends, and a body that runs past the end of the data is a cut-off file.
        reader.ReadU32(); // tag
        reader.ReadU16(); // length
        reader.ReadU32(); // id
        std::vector<int32_t> partIds;
        if (reader.FieldFits(2)) {
            const size_t count = reader.ReadU16();
            if (reader.FieldFits(count * 4)) {
                partIds.resize(count);
                for (int32_t& id : partIds)
                    id = reader.ReadI32();
            }
        }
        if (reader.Overrun())
            return false;
        ReadBody(score, reader);
        if (reader.Overrun())
            return false;
        dialog.Step(1);

        uint32_t errorId = 0;
        if (!score.LoadObjects(reader, partIds, errorId))
            return false;
        dialog.Step(5);
        FinishLoadedScore(score);
        score.RenumberParts();
        dialog.Step(2);
        return true;
    });
    if (!read)
        return Fail(kMessageFileCorrupted, path);
    SResult result;
    result.ok = true;
    return result;
}

CScoreFile::SResult CScoreFile::LoadOlderZud(CScore& score, CZudReader& reader) {
    const std::filesystem::path& path = reader.GetPath();
    CDocumentContext* document = score.GetDocument();
    int unplaced = 0;
    const bool read = RunLoadWorker(path, document, [&](CProgressDlg& dialog) {
        dialog.BeginPhase(8);
        // The older layout builds the objects with their references pending, as the record readers would.
        ScoreObjectList objects;
        std::vector<int32_t> partIds;
        {
            CZudLegacyReader legacy(reader, score, objects, partIds);
            if (!legacy.Read()) {
                DeleteScoreObjectList(objects);
                return false;
            }
            unplaced = legacy.GetUnplacedCount();
        }
        dialog.Step(1);
        uint32_t errorId = 0;
        if (!score.LoadObjectList(objects, partIds, errorId, true))
            return false;
        dialog.Step(4);
        // Recognition stored a clef at the start of every row: those that repeat the clef in force go.
        {
            COperationTransaction transaction(document, nullptr, score.GetIdCounter());
            transaction.SetOverrideScore(&score);
            transaction.Begin(CScore::kLabelRemoveUselessClefs);
            for (int p = 0; p < score.GetPartCount(); ++p)
                score.GetPart(p)->RemoveRedundantClefs(&transaction, &dialog);
            transaction.End();
        }
        dialog.Step(1);
        FinishLoadedScore(score);
        score.RenumberParts();
        dialog.Step(2);
        return true;
    });
    if (!read)
        return Fail(kMessageFileCorrupted, path);
    SResult result;
    result.ok = true;
    result.converted = true;
    result.unplacedSymbols = unplaced;
    if (unplaced > 0)
        result.warning = LoadString(kMessageUnplacedSymbols, std::to_string(unplaced));
    return result;
}

std::unique_ptr<CScore> CScoreFile::LoadFile(CDocumentContext* document, const std::filesystem::path& path,
                                             SResult& result) {
    CZudReader reader(path, document);
    if (!reader.LoadFile()) {
        result = Fail(kMessageCannotReadFile, path);
        return nullptr;
    }
    auto score = std::make_unique<CScore>();
    result = LoadZud(*score, document, reader);
    if (!result.ok)
        return nullptr;
    return score;
}

std::string CScoreFile::MessageText(uint32_t messageId, const std::filesystem::path& path) {
    return LoadString(messageId, path.string());
}
