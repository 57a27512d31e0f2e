/*
 * Applies and reverses structure changes to a MIDI sequence by storing ids, indexes and plain
 * values, so that an object destroyed by one operation can be built again by its inverse under the
 * same id. The constructors that take live objects read these values while the objects exist;
 * those that take a path or plain values serve CreateInverse. Execute looks its targets up by id
 * each time it runs and answers false when one is missing or a condition is not met. Insertions of
 * tracks, measures and instruments go through the plain functions at the top, which check their
 * input before they build anything.
 */
#include "score/undo/MidiStructureOperation.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/undo/MidiEventOperation.h"

namespace {

// A null part gives a null CMidi, so constructors can pass on a part they have not checked.
CMidi* MidiOfPart(const CMidiPart* part) {
    return part ? part->GetMidi() : nullptr;
}

} // namespace

// ---- Plain functions

bool InsertMidiTrack(CMidiPart* part, int32_t id, int32_t index, const std::string& name) {
    // An id of 0 is not checked for duplicates; any other id must be free in the part, because
    // later operations find the track by it.
    if (!part || (id != 0 && part->FindTrackById(id)))
        return false;
    auto track = std::make_unique<CMidiTrack>(id, part);
    track->SetNameRaw(name);
    // In a part with 3 tracks an index of 7 becomes 3, which appends, and -1 becomes 0.
    return part->InsertTrack(std::clamp(index, 0, part->GetTrackCount()), std::move(track));
}

bool InsertMidiMeasure(CMidiTrack* track, CMidiSystem* system, int32_t id) {
    CMidiPart* part = track ? track->GetPart() : nullptr;
    // The system must belong to the track's own part, and a track has at most one measure in a
    // system.
    if (!part || !system || system->GetPart() != part || system->GetMeasureOf(track))
        return false;
    int index = part->GetSystemIndex(system);
    // A track with 2 measures can take one in the systems with index 0 to 2. Index 3 is refused,
    // since at least one earlier system would then have no measure of this track.
    if (index < 0 || index > track->GetMeasureCount())
        return false;
    // The measure goes before the first measure of a later system, so that the track keeps system order.
    int position = 0;
    // The position counts the track's measures and can differ from the system's index. With
    // measures in systems 0 and 2, a new one for system 1 passes the first and stops at the
    // second, so it goes to position 1. A measure without a system also ends the search.
    while (position < track->GetMeasureCount() && track->GetMeasure(position)->GetSystem() &&
           track->GetMeasure(position)->GetSystem()->GetIndex() < index)
        ++position;
    return track->InsertMeasure(position, std::make_unique<CMidiMeasure>(id), system);
}

bool InsertMidiInstrument(CMidi* midi, int32_t id, uint8_t program, int32_t device, uint8_t channel,
                          bool percussion, bool useNativePlayer) {
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list || (id != 0 && list->FindById(id)))
        return false;
    // The instrument gets all its values before the list takes it over, so the list never holds a
    // half-filled one.
    auto instrument = std::make_unique<CMidiInstrument>(id, list);
    instrument->SetProgram(program);
    instrument->SetDevice(device);
    instrument->SetChannel(channel);
    instrument->SetPercussion(percussion);
    instrument->SetUseNativePlayer(useNativePlayer);
    list->Add(std::move(instrument));
    return true;
}

// ---- Tracks

COpMidiTrackIns::COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, std::string name)
    : m_index(index), m_name(std::move(name)) {
    // The track does not exist yet, so the path is resolved only as far as the part. The new id is
    // written after the part's path, ready for Execute and for the inverse, which finds the track
    // by it.
    SetDepth(0);
    SetPathFromPart(part, OwnPath());
    OwnPath().ids[PathTrack] = id;
    SetMidi(MidiOfPart(part));
}

COpMidiTrackIns::COpMidiTrackIns(const Path& path, int32_t index, std::string name)
    : m_index(index), m_name(std::move(name)) {
    SetDepth(0);
    // Only ids are copied. The CMidi is not among them, so CreateInverse has to set it afterwards.
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiTrackIns::CreateInverse() const {
    // The index passed on is the requested one, not the clamped one. An insertion at 7 that landed
    // at 3 gives a deletion carrying 7, whose own inverse is clamped again to the track count of
    // that moment.
    auto inverse = std::make_unique<COpMidiTrackDel>(GetPath(), m_index, m_name);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiTrackIns::Execute() {
    if (!ResolveOwnPath() || !GetTargetPart())
        return false;
    return InsertMidiTrack(GetTargetPart(), GetPath().ids[PathTrack], m_index, m_name);
}

// The track must not be null and must still be in its part, because its index and name are read
// here and cannot be had once it is destroyed.
COpMidiTrackDel::COpMidiTrackDel(CMidiTrack* track) : m_index(track->GetIndex()), m_name(track->GetName()) {
    SetDepth(2);
    SetPathFromTrack(track, OwnPath());
    SetMidi(MidiOfPart(track->GetPart()));
}

COpMidiTrackDel::COpMidiTrackDel(const Path& path, int32_t index, std::string name)
    : m_index(index), m_name(std::move(name)) {
    SetDepth(2);
    OwnPath().ids = path.ids;
    // A track deletion concerns no single system, so a system id left in the copied path is
    // cleared before the path is resolved to track depth.
    OwnPath().ids[PathSystem] = 0;
}

std::unique_ptr<COperation> COpMidiTrackDel::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiTrackIns>(GetPath(), m_index, m_name);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiTrackDel::Execute() {
    if (!ResolveOwnPath() || !GetTargetPart() || !GetTargetTrack())
        return false;
    return GetTargetPart()->RemoveTrack(GetTargetTrack()) != nullptr;
}

// ---- Systems

COpMidiSystemIns::COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index) : m_index(index) {
    SetDepth(0);
    SetPathFromPart(part, OwnPath());
    OwnPath().ids[PathSystem] = id;
    SetMidi(MidiOfPart(part));
}

COpMidiSystemIns::COpMidiSystemIns(const Path& path, int32_t index) : m_index(index) {
    SetDepth(0);
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiSystemIns::CreateInverse() const {
    // Only the part and system ids are handed over; other ids in the path play no role in deleting
    // a system.
    auto inverse =
        std::make_unique<COpMidiSystemDel>(GetPath().ids[PathPart], GetPath().ids[PathSystem], m_index);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiSystemIns::Execute() {
    if (!ResolveOwnPath() || !GetTargetPart())
        return false;
    CMidiPart* part = GetTargetPart();
    int32_t id = GetPath().ids[PathSystem];
    // This check mirrors the one in InsertMidiTrack: a non-zero id must be unique in its part.
    if (id != 0 && part->FindSystemById(id))
        return false;
    return part->InsertSystem(id, std::clamp(m_index, 0, part->GetSystemCount()), false) != nullptr;
}

COpMidiSystemDel::COpMidiSystemDel(int32_t partId, int32_t systemId, int32_t index) : m_index(index) {
    // With ids only, there is no object to take the CMidi from, so it has to come from a SetMidi
    // call, as in COpMidiSystemIns::CreateInverse.
    SetDepth(1);
    OwnPath().ids[PathPart] = partId;
    OwnPath().ids[PathSystem] = systemId;
}

std::unique_ptr<COperation> COpMidiSystemDel::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiSystemIns>(GetPath(), m_index);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiSystemDel::Execute() {
    if (!ResolveOwnPath() || !GetTargetPart() || !GetTargetSystem())
        return false;
    CMidiSystem* system = GetTargetSystem();
    // All slots are checked before anything is removed, so a refusal leaves the system whole. In a
    // group the measure deletions must come first; the inverse runs backwards and so restores the
    // system before the measures that need it.
    for (int i = 0; i < system->GetSlotCount(); ++i) {
        if (system->GetMeasure(i))
            return false;
    }
    return GetTargetPart()->RemoveSystem(system, false) != nullptr;
}

// ---- Measures

COpMidiMeasureIns::COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, int32_t id) {
    SetDepth(2);
    SetPathFromTrack(track, OwnPath());
    SetPathFromSystem(system, OwnPath(), false);
    // The id is written last, so that filling in the track and system cannot overwrite it. Execute
    // needs both of those to exist, but not the measure.
    OwnPath().ids[PathMeasure] = id;
    SetMidi(MidiOfPart(track ? track->GetPart() : nullptr));
}

COpMidiMeasureIns::COpMidiMeasureIns(const Path& path) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiMeasureIns::CreateInverse() const {
    // The path is all the inverse needs. No index is stored, because InsertMidiMeasure works out
    // the position from the order of the systems.
    auto inverse = std::make_unique<COpMidiMeasureDel>(GetPath());
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiMeasureIns::Execute() {
    if (!ResolveOwnPath() || !GetTargetTrack() || !GetTargetSystem())
        return false;
    return InsertMidiMeasure(GetTargetTrack(), GetTargetSystem(), GetPath().ids[PathMeasure]);
}

COpMidiMeasureDel::COpMidiMeasureDel(CMidiMeasure* measure) {
    SetDepth(3);
    SetPathFromMeasure(measure, OwnPath());
    // A measure without a track leaves the CMidi null.
    SetMidi(MidiOfPart(measure->GetTrack() ? measure->GetTrack()->GetPart() : nullptr));
}

COpMidiMeasureDel::COpMidiMeasureDel(const Path& path) {
    SetDepth(3);
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiMeasureDel::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiMeasureIns>(GetPath());
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiMeasureDel::Execute() {
    if (!ResolveOwnPath() || !GetTargetTrack() || !GetTargetMeasure())
        return false;
    return GetTargetTrack()->RemoveMeasure(GetTargetMeasure(), false) != nullptr;
}

// ---- Instruments

COpMidiInstrumentIns::COpMidiInstrumentIns(int32_t id, uint8_t program, int32_t device, uint8_t channel,
                                           bool percussion, bool useNativePlayer)
    : m_id(id), m_program(program), m_device(device), m_channel(channel), m_percussion(percussion),
      m_useNativePlayer(useNativePlayer) {
    // Instruments belong to the sequence, not to a part, so no path is resolved. The part slot of
    // the path carries the instrument's id here, while Execute works from m_id and the CMidi.
    SetDepth(-1);
    OwnPath().ids[PathPart] = id;
}

std::unique_ptr<COperation> COpMidiInstrumentIns::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiInstrumentDel>(m_id, m_program, m_device, m_channel, m_percussion,
                                                          m_useNativePlayer);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiInstrumentIns::Execute() {
    return InsertMidiInstrument(GetMidi(), m_id, m_program, m_device, m_channel, m_percussion,
                                m_useNativePlayer);
}

COpMidiInstrumentDel::COpMidiInstrumentDel(CMidiInstrument* instrument)
    : m_id(instrument->GetId()), m_program(instrument->GetProgram()), m_device(instrument->GetDevice()),
      m_channel(instrument->GetChannel()), m_percussion(instrument->IsPercussion()),
      m_useNativePlayer(instrument->GetUseNativePlayer()) {
    SetDepth(-1);
    OwnPath().ids[PathPart] = m_id;
    SetMidi(instrument->GetMidi());
}

COpMidiInstrumentDel::COpMidiInstrumentDel(int32_t id, uint8_t program, int32_t device, uint8_t channel,
                                           bool percussion, bool useNativePlayer)
    : m_id(id), m_program(program), m_device(device), m_channel(channel), m_percussion(percussion),
      m_useNativePlayer(useNativePlayer) {
    SetDepth(-1);
    OwnPath().ids[PathPart] = id;
}

std::unique_ptr<COperation> COpMidiInstrumentDel::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiInstrumentIns>(m_id, m_program, m_device, m_channel, m_percussion,
                                                          m_useNativePlayer);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiInstrumentDel::Execute() {
    CMidiInstrument* instrument = nullptr;
    // Id 0 is refused before the lookup, although InsertMidiInstrument accepts it without a
    // duplicate check.
    if (m_id == 0 || !ResolveMidiInstrument(GetMidi(), m_id, &instrument) || !instrument)
        return false;
    // Events that use the instrument must be deleted or moved to another one earlier in the group.
    if (instrument->GetEventUseCount() > 0)
        return false;
    GetMidi()->GetInstrumentList()->RemoveAndDelete(instrument);
    return true;
}

COpMidiInstrumentChg::COpMidiInstrumentChg(CMidiInstrument* instrument, uint8_t program)
    : m_id(instrument->GetId()), m_oldProgram(instrument->GetProgram()), m_newProgram(program) {
    SetDepth(-1);
    OwnPath().ids[PathPart] = m_id;
    SetMidi(instrument->GetMidi());
}

COpMidiInstrumentChg::COpMidiInstrumentChg(int32_t id, uint8_t oldProgram, uint8_t newProgram)
    : m_id(id), m_oldProgram(oldProgram), m_newProgram(newProgram) {
    SetDepth(-1);
    OwnPath().ids[PathPart] = id;
}

std::unique_ptr<COperation> COpMidiInstrumentChg::CreateInverse() const {
    // The two programs swap places: a change from 0 to 40 is undone by one from 40 to 0.
    auto inverse = std::make_unique<COpMidiInstrumentChg>(m_id, m_newProgram, m_oldProgram);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiInstrumentChg::Execute() {
    CMidiInstrument* instrument = nullptr;
    if (m_id == 0 || !ResolveMidiInstrument(GetMidi(), m_id, &instrument) || !instrument)
        return false;
    // The new program is set whatever the current one is; m_oldProgram serves only the inverse.
    instrument->SetProgram(m_newProgram);
    return true;
}

// ---- Ticks per quarter

COpMidiDivisionChg::COpMidiDivisionChg(CMidi* midi, int32_t ticksPerQuarter)
    : m_oldValue(midi ? midi->GetResolution() : 0), m_newValue(ticksPerQuarter) {
    // As with the program, the old value is read before the change. A null CMidi gives 0, a value
    // Execute refuses to set.
    SetDepth(-1);
    SetMidi(midi);
}

COpMidiDivisionChg::COpMidiDivisionChg(CMidi* midi, int32_t oldValue, int32_t newValue)
    : m_oldValue(oldValue), m_newValue(newValue) {
    SetDepth(-1);
    SetMidi(midi);
}

std::unique_ptr<COperation> COpMidiDivisionChg::CreateInverse() const {
    // The CMidi goes in through the constructor, so no SetMidi call is needed. A change from 480
    // to 960 gives an inverse from 960 to 480.
    return std::make_unique<COpMidiDivisionChg>(GetMidi(), m_newValue, m_oldValue);
}

bool COpMidiDivisionChg::Execute() {
    CMidi* midi = GetMidi();
    if (!midi || m_newValue < 1)
        return false;
    midi->SetResolutionValue(m_newValue);
    // The value is read back, so the operation reports success only if the sequence really holds
    // it.
    return midi->GetResolution() == m_newValue;
}
