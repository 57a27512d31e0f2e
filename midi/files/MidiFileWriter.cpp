#include "midi/files/MidiFileWriter.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "midi/model/Midi.h"
#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiIterators.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/structure/PlayOrder.h"

namespace {

constexpr int32_t kKindNotated = 1;
constexpr int32_t kHeaderBytes = 14;
constexpr int32_t kChunkHeaderBytes = 8;
constexpr int32_t kChunkReserve = 1024;

// Kind 1 writes from the measures ordered by notated time; the sounding order comes back when the writing
// ends, however it ends.
class CNotatedOrder {
public:
    CNotatedOrder(CMidi* midi, bool notated) : m_midi(notated ? midi : nullptr) {
        if (m_midi)
            m_midi->SortAllEvents(kKindNotated);
    }
    ~CNotatedOrder() {
        if (m_midi)
            m_midi->SortAllEvents(0);
    }
    CNotatedOrder(const CNotatedOrder&) = delete;
    CNotatedOrder& operator=(const CNotatedOrder&) = delete;

private:
    CMidi* m_midi;
};

} // namespace

CMidiFileWriter::CMidiFileWriter(CMidi* midi) : m_midi(midi) {}

std::vector<CMidiTrack*> CMidiFileWriter::GetTrackList() const {
    std::vector<CMidiTrack*> tracks;
    CMidiTrack* first = m_midi ? m_midi->GetConductorTrack() : nullptr;
    if (!first)
        return tracks;
    tracks.push_back(first);
    // Every part's first track is its conductor track; only the first part's is written, except for a part
    // that has no other track (each track chunk of a format-2 file is such a part), which would be lost.
    for (int p = 0; p < m_midi->GetPartCount(); ++p) {
        const CMidiPart* part = m_midi->GetPart(p);
        if (part->GetTrackCount() == 1 && part->GetTrack(0) && part->GetTrack(0) != first)
            tracks.push_back(part->GetTrack(0));
        for (int t = 1; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            if (track && track != first && !track->IsConductor())
                tracks.push_back(track);
        }
    }
    return tracks;
}

bool CMidiFileWriter::Save(int32_t kind, const std::string& path) {
    m_buffer = CMidiFileBuffer(path);
    m_headerOffset = 0;
    m_trackBytes = 0;
    m_kind = kind;
    m_chunks.clear();
    m_pending.clear();
    if (!m_midi || path.empty())
        return false;
    m_buffer.SetCursor(0);
    if (!m_buffer.Reserve(kChunkReserve))
        return false;
    m_buffer.SetCursor(kHeaderBytes);

    bool written;
    {
        const CNotatedOrder order(m_midi, kind != 0);
        written = WriteBody();
    }
    if (!written)
        return false;

    const int64_t size = int64_t(kHeaderBytes) + m_trackBytes;
    if (size > INT32_MAX || !m_buffer.Resize(int32_t(size)))
        return false;
    m_buffer.SetCursor(m_headerOffset);
    const int32_t format = m_midi->GetFileFormat();
    if (!m_buffer.WriteString("MThd") || !m_buffer.WriteBE32(6) || !m_buffer.WriteBE16(uint16_t(format)) ||
        !m_buffer.WriteBE16(uint16_t(m_chunks.size())) ||
        !m_buffer.WriteBE16(uint16_t(m_midi->GetResolution())))
        return false;
    return m_buffer.Save(true);
}

bool CMidiFileWriter::WriteBody() {
    return m_midi->GetFileFormat() == 0 ? WriteFormat0() : WriteFormat1();
}

bool CMidiFileWriter::IsIncluded(const CMidiTrackEvent* event) const {
    // The notated values leave out what performance groups generated.
    return event->IsPlayable(m_kind == kKindNotated);
}

bool CMidiFileWriter::WriteEvent(int chunk, const CMidiTrackEvent* event, int32_t tick) {
    if (chunk < 0 || chunk >= int(m_chunks.size()) || !event)
        return false;
    if (!IsIncluded(event))
        return true;
    MidiTrackChunkRecord& record = m_chunks[size_t(chunk)];
    const int32_t start = m_buffer.GetCursor();
    const int64_t delta = std::max<int64_t>(0, int64_t(tick) - record.lastTick);
    if (!m_buffer.WriteVarLen(uint32_t(delta)))
        return false;
    const int32_t messageStart = m_buffer.GetCursor();
    if (!event->WriteMessages(m_buffer, m_kind == kKindNotated))
        return false;
    if (m_buffer.GetCursor() == messageStart) {
        // An event without bytes (an end marker whose note is gone) leaves no lone delta time behind.
        m_buffer.SetCursor(start);
        return true;
    }
    record.lastStatus = m_buffer.GetData()[messageStart];
    // The file's clock stands at the later tick: an event written early (delta 0) does not move it back, so
    // the events after it keep their times.
    record.lastTick = std::max(record.lastTick, tick);
    record.length += m_buffer.GetCursor() - start;
    return true;
}

bool CMidiFileWriter::BeginChunk() {
    MidiTrackChunkRecord record;
    record.offset = m_buffer.GetCursor();
    if (!m_buffer.Reserve(kChunkReserve))
        return false;
    m_chunks.push_back(record);
    m_buffer.SetCursor(record.offset + kChunkHeaderBytes);
    return true;
}

bool CMidiFileWriter::EndChunk(int chunk) {
    const MidiTrackChunkRecord& record = m_chunks[size_t(chunk)];
    const int64_t bytes = int64_t(m_trackBytes) + record.length + kChunkHeaderBytes;
    if (bytes > INT32_MAX - kHeaderBytes)
        return false;
    m_trackBytes = int32_t(bytes);
    const int32_t end = m_buffer.GetCursor();
    m_buffer.SetCursor(record.offset);
    if (!m_buffer.WriteString("MTrk") || !m_buffer.WriteBE32(uint32_t(record.length)))
        return false;
    m_buffer.SetCursor(end);
    return true;
}

bool CMidiFileWriter::HandleStep(int chunk, const CMidiTrackIterator& iterator,
                                 std::list<CMidiNote*>& pending) {
    const int32_t tick = iterator.GetTime(m_kind);
    const CMidiTrackEvent* event = iterator.GetPosition().event;
    if (!event) {
        // A jump: whatever still sounds ends here.
        for (CMidiNote* head : pending) {
            if (CMidiDurationEndEvent* end = head->GetChainEndEvent()) {
                if (!WriteEvent(chunk, end, tick))
                    return false;
            }
        }
        pending.clear();
        return true;
    }
    if (!IsIncluded(event))
        return true;
    if (auto* note = dynamic_cast<const CMidiNote*>(event)) {
        // A tied piece continues its chain when the piece before it has just been written: in the same
        // measure, or in the system played just before. After a jump it starts a note of its own.
        const CMidiNote* from = note->GetTiedFrom();
        if (from && (from->GetMeasure() == note->GetMeasure() ||
                     (from->GetSystem() && from->GetSystem() == iterator.GetPassedSystem())))
            return true;
        pending.push_back(const_cast<CMidiNote*>(note)->GetFirstTiedNote());
    } else if (auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
        if (auto* note = dynamic_cast<CMidiNote*>(end->GetStartEvent()))
            pending.remove(note->GetFirstTiedNote());
    }
    return WriteEvent(chunk, event, tick);
}

bool CMidiFileWriter::WriteFormat1() {
    const std::vector<CMidiTrack*> tracks = GetTrackList();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!BeginChunk())
            return false;
        m_pending.assign(1, {});
        const CMidiPart* part = tracks[i]->GetPart();
        CMidiTrackIterator iterator(true, tracks[i], part ? part->CreatePlayOrder() : nullptr);
        while (iterator.Step()) {
            if (!HandleStep(int(i), iterator, m_pending[0]))
                return false;
        }
        if (!EndChunk(int(i)))
            return false;
    }
    return true;
}

bool CMidiFileWriter::WriteFormat0() {
    if (!BeginChunk())
        return false;
    m_pending.assign(size_t(std::max(m_midi->GetPartCount(), 1)), {});
    CMidiFlatIterator iterator(true, GetTrackList(), true);
    // A seek before every tick leaves the walk unstarted at the very beginning, in the writer's time kind.
    iterator.Seek(m_kind, -1);
    const CMidiTrackEvent* endOfTrack = nullptr;
    int32_t endOfTrackTick = 0;
    while (iterator.Step()) {
        const CMidiTrackIterator* top = iterator.Top();
        const CMidiTrackEvent* event = iterator.GetPosition().event;
        if (event && event->IsEndOfTrack()) {
            // Every track's end merges into one, written after everything else.
            if (IsIncluded(event)) {
                endOfTrack = event;
                endOfTrackTick = iterator.GetTime(m_kind);
            }
            continue;
        }
        const CMidiPart* part = iterator.GetPosition().GetPart();
        const size_t index = part ? size_t(std::max(part->GetPartIndex(), 0)) : 0;
        if (index >= m_pending.size())
            m_pending.resize(index + 1);
        if (!HandleStep(0, *top, m_pending[index]))
            return false;
    }
    if (endOfTrack && !WriteEvent(0, endOfTrack, std::max(endOfTrackTick, m_chunks[0].lastTick)))
        return false;
    return EndChunk(0);
}
