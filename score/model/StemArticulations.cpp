/*
 * Keeps the articulation settings of a stem as bytes indexed by field, so that tests, clearing and
 * record access can loop over field ranges. The loops depend on the field order: the first
 * kMarkingCount fields are asked for a placement, negative for above and positive for below, and
 * the fields up to Sforzato count as markings.
 */
#include "score/model/StemArticulations.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

CStemArticulations::CStemArticulations() {
    m_bytes[StaccatoPercentage] = kDefaultStaccatoPercentage;
    m_bytes[TenutoPercentage] = kDefaultTenutoPercentage;
    m_bytes[AccentPercentage] = kDefaultAccentPercentage;
}

// An index outside the table reads as 0, the same answer as a marking that is not set.
uint8_t CStemArticulations::Get(int field) const {
    return field >= 0 && field < FieldCount ? m_bytes[size_t(field)] : 0;
}

void CStemArticulations::Set(int field, uint8_t value) {
    if (field < 0 || field >= FieldCount)
        return;
    m_bytes[size_t(field)] = value;
}

bool CStemArticulations::HasAbove() const {
    for (int field = 0; field < kMarkingCount; ++field)
        if (GetPlacement(field) < 0)
            return true;
    // Bow and Sforzato count as above whenever they are non-zero, whatever their value.
    return m_bytes[Bow] != 0 || m_bytes[Sforzato] != 0;
}

void CStemArticulations::ClearAbove() {
    for (int field = 0; field < kMarkingCount; ++field)
        if (GetPlacement(field) < 0)
            m_bytes[size_t(field)] = 0;
    m_bytes[Bow] = 0;
    m_bytes[Sforzato] = 0;
}

bool CStemArticulations::HasBelow() const {
    for (int field = 0; field < kMarkingCount; ++field)
        if (GetPlacement(field) > 0)
            return true;
    return false;
}

void CStemArticulations::ClearBelow() {
    for (int field = 0; field < kMarkingCount; ++field)
        if (GetPlacement(field) > 0)
            m_bytes[size_t(field)] = 0;
}

// The percentages are left out, so their non-zero defaults do not count as markings.
bool CStemArticulations::HasMarkings() const {
    for (int field = 0; field <= Sforzato; ++field)
        if (m_bytes[size_t(field)] != 0)
            return true;
    return false;
}

void CStemArticulations::Write(CZudWriter& writer) const {
    for (int field = 0; field <= Sforzato; ++field)
        writer.WriteU8(m_bytes[size_t(field)]);
    // The order accent, staccato, tenuto is fixed by the record, and Read has to follow it.
    writer.WriteU8(m_bytes[AccentPercentage]);
    writer.WriteU8(m_bytes[StaccatoPercentage]);
    writer.WriteU8(m_bytes[TenutoPercentage]);
    writer.WriteU8(m_bytes[UpperOrnamentAccidental]);
    writer.WriteU8(m_bytes[LowerOrnamentAccidental]);
}

void CStemArticulations::Read(CZudReader& reader) {
    const uint16_t version = reader.GetVersion();
    for (int field = 0; field < Sforzato; ++field)
        reader.ReadField(m_bytes[size_t(field)]);
    // Earlier records lack this byte; reading it anyway would take the accent percentage for it
    // and shift the fields behind it.
    if (version >= kFirstVersionWithSforzato)
        reader.ReadField(m_bytes[Sforzato]);
    reader.ReadField(m_bytes[AccentPercentage]);
    reader.ReadField(m_bytes[StaccatoPercentage]);
    reader.ReadField(m_bytes[TenutoPercentage]);
    // For earlier records both accidentals keep the values they had before the call.
    if (version >= kFirstVersionWithOrnamentAccidentals) {
        reader.ReadField(m_bytes[UpperOrnamentAccidental]);
        reader.ReadField(m_bytes[LowerOrnamentAccidental]);
    }
}
