#include "score/structure/ZudLegacyReader.h"

#include "score/model/ZudReader.h"
#include "score/structure/Score.h"

CZudLegacyReader::CZudLegacyReader(CZudReader& reader, CScore& score, ScoreObjectList& objects,
                                   std::vector<int32_t>& partIds)
    : m_reader(reader), m_score(score), m_objects(objects), m_partIds(partIds),
      m_idCounter(score.GetIdCounter()), m_version(reader.GetVersion()) {}

CZudLegacyReader::~CZudLegacyReader() = default;

bool CZudLegacyReader::Read() {
    return !m_reader.Overrun();
}

int32_t CZudLegacyReader::ToPageUnits(int32_t pixels) const {
    if (m_resolution <= 0)
        return 0;
    return int32_t(int64_t(pixels) * 9144 / m_resolution);
}

int32_t CZudLegacyReader::NextId() {
    return TakeNextObjectId(m_idCounter);
}
