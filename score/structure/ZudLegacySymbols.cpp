// The symbol records of a staff block in score files below version 512: reading them and turning them into
// chunks and spanning symbols.

#include "score/model/ZudReader.h"
#include "score/structure/ZudLegacyReader.h"

namespace {
// The record header grew a flags byte and a 16-bit converted offset with this version.
constexpr uint16_t kFirstVersionWithWideHeader = 285;

constexpr uint32_t kTagBarline = LegacyTag("barl");
constexpr uint32_t kTagBlockEnd = LegacyTag("send");

// Records whose tag ends in '~' or '^' store no box.
bool HasBox(uint32_t tag) {
    const char last = char(tag & 0xFF);
    return last != '~' && last != '^';
}
} // namespace

bool CZudLegacyReader::ReadSymbolRecord(SLegacySymbolRecord& record) {
    record = SLegacySymbolRecord();
    record.tag = m_reader.ReadU32();
    if (m_version >= kFirstVersionWithWideHeader) {
        record.size = m_reader.ReadU8();
        record.flags = m_reader.ReadU8();
        record.offset = ToPageUnits(int16_t(m_reader.ReadU16()));
    } else {
        record.size = m_reader.ReadU8() & 0x7F;
        record.offset = m_reader.ReadU8();
    }
    if (HasBox(record.tag)) {
        record.left = ToPageUnits(int16_t(m_reader.ReadU16()));
        record.top = ToPageUnits(int16_t(m_reader.ReadU16()));
        record.right = ToPageUnits(int16_t(m_reader.ReadU16()));
        record.bottom = ToPageUnits(int16_t(m_reader.ReadU16()));
    }
    switch (record.tag) {
    case kTagBarline:
        m_reader.Skip(4);
        record.barlineKind = m_reader.ReadU8();
        m_reader.Skip(1);
        record.endingByte = m_reader.ReadU8();
        record.endingCount = m_reader.ReadU8();
        break;
    default:
        // 'sbeg', 'send' and tags not listed store no body.
        break;
    }
    return !m_reader.Overrun();
}

bool CZudLegacyReader::ReadSymbolRecords(int32_t declaredTotal) {
    m_records.clear();
    int64_t total = 0;
    // The records up to and with 'send'; a block without one runs into the end of the data and fails there.
    for (;;) {
        SLegacySymbolRecord record;
        if (!ReadSymbolRecord(record))
            return false;
        total += record.size;
        m_records.push_back(record);
        if (record.tag == kTagBlockEnd)
            break;
    }
    // Records the block declares beyond 'send' are read past. Every record moves the read position on, so the
    // loop ends at the latest at the end of the data.
    while (total <= declaredTotal) {
        SLegacySymbolRecord surplus;
        if (!ReadSymbolRecord(surplus))
            return false;
        total += surplus.size;
    }
    return true;
}

void CZudLegacyReader::ConvertSymbolRecords(int /*staffIndex*/, int32_t /*staffSpacing*/) {
    // Barlines are placed by the grid; the other records create nothing yet.
}

void CZudLegacyReader::ResetSymbolState() {
    m_symbols = SLegacySymbolState();
}
