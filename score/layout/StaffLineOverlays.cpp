// The tempo and velocity overlays of a staff line: the marks they keep in the score's overlay pools, their
// drawing on the staff and the velocity drag.
//
// Both overlays draw in the staff's vertical space on a fixed scale of fine position codes: a velocity v at
// v x 44 + 0x7ff900 (v 0 on step -7, v 128 on step +15) and a tempo of b beats per minute at
// b x 33 + 0x7ff522 (30 bpm on step -7, 200 bpm just below step +15).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/OverlayMark.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/MeasureChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoChange.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/HarpinChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/TempoChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {

constexpr uint32_t kVerticalEventTag = MakeTag("vert");
constexpr uint32_t kTempoMarkTag = MakeTag("temk");
constexpr uint32_t kTempoWordTag = MakeTag("temp");

// The velocity scale.
constexpr int32_t kVelocityBase = 0x7ff900;
constexpr int32_t kVelocityTop = 0x800f00;
constexpr int32_t kVelocityStep = 44;
// The velocity marks' rectangles span the whole scale on the own staff.
constexpr int32_t kOwnStaffBit = 0x8000000;
// Bits of a position code that name the staff, cleared before a code is read on the scale.
constexpr int32_t kAnchorBits = 0x2f000000;
// Stored velocities are MIDI velocities: 0 would silence the note, 128 is none.
constexpr int32_t kLowestStoredVelocity = 1;
constexpr int32_t kHighestStoredVelocity = 127;
// The velocity a note has until it is set on its own.
constexpr int32_t kDefaultVelocity = 85;

// The tempo scale.
constexpr int32_t kTempoOffset = 0x7ff522;
constexpr int32_t kTempoStep = 33;
constexpr int32_t kTempoBase = 30;
constexpr int32_t kTempo120 = 0x80049a;
constexpr int32_t kLowestTempo = 30;
constexpr int32_t kHighestTempo = 200;
// An accelerando's ramp: eleven steps over ten intervals.
constexpr int32_t kRampIntervals = 10;
// Width of a tempo step's mark rectangle.
constexpr int32_t kTempoMarkWidth = 5;

int32_t VelocityToY(int64_t velocity) {
    return ClampToInt32(velocity * kVelocityStep + kVelocityBase);
}

int32_t TempoToY(int64_t bpm) {
    return ClampToInt32(bpm * kTempoStep + kTempoOffset);
}

int32_t YToTempo(int32_t y) {
    return ClampToInt32((int64_t(y) - kVelocityBase) / kTempoStep + kTempoBase);
}

// The chunk as a vertical event, or null.
const CVerticalEventChunk* AsEvent(const CChunk* chunk) {
    if (!chunk || chunk->GetTag() != kVerticalEventTag)
        return nullptr;
    return dynamic_cast<const CVerticalEventChunk*>(chunk);
}

const CVerticalEventChunk* EventWithNotes(const CChunk* chunk) {
    const CVerticalEventChunk* event = AsEvent(chunk);
    return event && event->CountNotes() > 0 ? event : nullptr;
}

// The index of the system (bar column) the event's measure belongs to; -1 without one.
int SystemIndexOf(const CChunk* chunk) {
    const auto* measureChunk = dynamic_cast<const CMeasureChunk*>(chunk);
    const CMeasure* measure = measureChunk ? measureChunk->GetMeasure() : nullptr;
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    return system ? system->GetIndex() : -1;
}

// The duration of the event's system (its measure's length in time).
int64_t SystemDurationOf(const CVerticalEventChunk& event) {
    const CMeasure* measure = event.GetMeasure();
    return measure ? measure->GetDuration() : 0;
}

} // namespace

void CStaffLine::SetOverlayPools(COverlayMarkPool* velocityPool, COverlayMarkPool* tempoPool) {
    ClearVelocityMarks();
    ClearTempoMarks();
    m_velocityPool = velocityPool;
    m_tempoPool = tempoPool;
}

// ---- Velocity overlay

void CStaffLine::ClearVelocityMarks() {
    if (m_velocityPool) {
        for (int32_t index : m_velocityMarks) {
            if (COverlayMark* mark = m_velocityPool->GetRecord(index))
                mark->staffLine = nullptr;
            m_velocityPool->Release(index);
        }
    }
    m_velocityMarks.clear();
    m_velocityBuilt = false;
}

void CStaffLine::BuildVelocityMarks() {
    ClearVelocityMarks();
    if (!m_velocityPool || !m_hitPool)
        return;
    for (int32_t item : m_mainItems) {
        const CChunkHitRect* record = m_hitPool->GetRecord(item);
        if (!record || !EventWithNotes(record->GetChunk()))
            continue;
        const int32_t index = m_velocityPool->Allocate();
        COverlayMark* mark = m_velocityPool->GetRecord(index);
        if (!mark)
            break;
        const int32_t x = record->GetX1();
        const int32_t left = ClampToInt32(int64_t(x) - 4);
        mark->Set(left, kOwnStaffBit | kVelocityBase, x, kOwnStaffBit | kVelocityTop, left,
                  record->GetChunk());
        m_velocityMarks.push_back(index);
    }
    for (int32_t index : m_velocityMarks)
        m_velocityPool->GetRecord(index)->staffLine = this;
    m_velocityBuilt = true;
}

namespace {

// The wedge's linear ramp over its events, written into the bars of the events that keep the default
// velocity. bars maps main-item positions to bar tops; positions maps a vertical event to its position.
void RampVelocities(const std::vector<const CVerticalEventChunk*>& events, int32_t beginVelocity,
                    int32_t endVelocity, const std::map<const CChunk*, size_t>& positions,
                    std::map<size_t, int32_t>& bars) {
    if (beginVelocity == endVelocity || events.empty())
        return;
    // An event's time runs on across systems: whenever the system changes along the list, the new
    // system's duration joins the running sum.
    int64_t sum = 0;
    int previousSystem = SystemIndexOf(events.front());
    for (const CVerticalEventChunk* event : events) {
        const int system = SystemIndexOf(event);
        if (system != previousSystem) {
            sum += SystemDurationOf(*event);
            previousSystem = system;
        }
    }
    const int64_t t0 = events.front()->GetOnset();
    const int64_t t1 = events.back()->GetOnset() + sum;
    const int64_t span = t1 - t0;
    const int64_t range = std::llabs(int64_t(endVelocity) - beginVelocity);
    sum = 0;
    previousSystem = SystemIndexOf(events.front());
    for (const CVerticalEventChunk* event : events) {
        const int system = SystemIndexOf(event);
        if (system != previousSystem) {
            sum += SystemDurationOf(*event);
            previousSystem = system;
        }
        const auto found = positions.find(event);
        if (found == positions.end())
            continue;
        int64_t ramp = beginVelocity;
        if (span >= 1) {
            const int64_t d = range * (event->GetOnset() + sum - t0);
            ramp = endVelocity < beginVelocity ? beginVelocity - d / span : beginVelocity + d / span;
        }
        const int32_t own = event->GetAverageVelocity();
        bars[found->second] = VelocityToY(own == kDefaultVelocity ? ramp : own);
    }
}

} // namespace

void CStaffLine::DrawVelocityOverlay(CScorePainter& painter) {
    if (IsOssiaStaff() || !m_hitPool)
        return;
    if (!m_velocityBuilt)
        BuildVelocityMarks();
    std::map<size_t, int32_t> bars;
    std::map<const CChunk*, size_t> positions;
    for (size_t i = 0; i < m_mainItems.size(); ++i) {
        const CChunkHitRect* record = m_hitPool->GetRecord(m_mainItems[i]);
        const CVerticalEventChunk* event = record ? EventWithNotes(record->GetChunk()) : nullptr;
        if (!event)
            continue;
        bars[i] = VelocityToY(event->GetAverageVelocity());
        positions.emplace(event, i);
    }
    for (int32_t item : m_mainItems) {
        const CChunkHitRect* record = m_hitPool->GetRecord(item);
        const CChunk* chunk = record ? record->GetChunk() : nullptr;
        if (!chunk || (chunk->GetTag() != CCrescendoChunk::kTag && chunk->GetTag() != CHarpinChunk::kTag))
            continue;
        const auto* piece = dynamic_cast<const CLongChunk*>(chunk);
        const auto* wedge = piece ? dynamic_cast<const CDynamicsChunkData*>(piece->GetLayoutData()) : nullptr;
        if (!wedge)
            continue;
        std::vector<const CVerticalEventChunk*> events;
        for (const CStemChunk* chord : wedge->GetAssociatedChunks()) {
            if (const CVerticalEventChunk* event = chord ? chord->GetVerticalEvent() : nullptr)
                events.push_back(event);
        }
        RampVelocities(events, wedge->GetBeginVelocity(), wedge->GetEndVelocity(), positions, bars);
    }
    for (const auto& [position, y] : bars) {
        const CChunkHitRect* record = m_hitPool->GetRecord(m_mainItems[position]);
        painter.DrawInsertLine(ClampToInt32(int64_t(record->GetX1()) - 2), y);
    }
}

bool CStaffLine::SetVelocitiesAlongLine(COperationTransaction* transaction, int32_t x1, int32_t y1,
                                        int32_t x2, int32_t y2) {
    if (x1 == x2 || !m_velocityPool)
        return false;
    if (!m_velocityBuilt)
        BuildVelocityMarks();
    y1 &= ~kAnchorBits;
    y2 &= ~kAnchorBits;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    bool changed = false;
    for (int32_t index : m_velocityMarks) {
        const COverlayMark* mark = m_velocityPool->GetRecord(index);
        auto* event = mark ? dynamic_cast<CVerticalEventChunk*>(mark->chunk) : nullptr;
        if (!event)
            continue;
        const int64_t c = int64_t(mark->left) + 2;
        if (c < x1 || c > x2)
            continue;
        const double y = double(y1) + double(int64_t(y2) - y1) * double(c - x1) / double(int64_t(x2) - x1);
        const int64_t code = std::clamp<int64_t>(int64_t(y), kVelocityBase, kVelocityTop);
        const int32_t velocity = std::clamp(int32_t((code - kVelocityBase) / kVelocityStep),
                                            kLowestStoredVelocity, kHighestStoredVelocity);
        if (velocity != event->GetAverageVelocity()) {
            event->SetVelocityWithUndo(transaction, velocity);
            changed = true;
        }
    }
    return changed;
}

// ---- Tempo overlay

void CStaffLine::ClearTempoMarks() {
    if (m_tempoPool) {
        for (int32_t index : m_tempoMarks) {
            if (COverlayMark* mark = m_tempoPool->GetRecord(index))
                mark->staffLine = nullptr;
            m_tempoPool->Release(index);
        }
    }
    m_tempoMarks.clear();
    m_tempoBuilt = false;
    m_lastAccelStartSystem = -1;
    m_lastAccelEndSystem = -1;
}

namespace {

// The staff line of the printed system that holds the measure and its x there; false when none does.
bool FindMeasureX(const CSystemLine* systemLine, const CMeasure* measure, int32_t& x) {
    if (!systemLine || !measure)
        return false;
    for (int i = 0; i < systemLine->GetStaffLineCount(); ++i) {
        const CStaffLine* line = systemLine->GetStaffLine(i);
        const int32_t measureX = line ? line->GetMeasureX(measure) : -1;
        if (measureX >= 0) {
            x = measureX;
            return true;
        }
    }
    return false;
}

// One vertical event among a line's main items: its left x and time.
struct EventPoint {
    int32_t left = 0;
    uint32_t time = 0;
};

// The vertical events among the line's main items that lie in the system column.
std::vector<EventPoint> EventsInColumn(const CStaffLine& line, const CSystem* column) {
    std::vector<EventPoint> events;
    const CChunkHitRectPool* pool = line.GetHitPool();
    if (!pool)
        return events;
    for (int32_t item : line.GetMainItems()) {
        const CChunkHitRect* record = pool->GetRecord(item);
        const CVerticalEventChunk* event = record ? AsEvent(record->GetChunk()) : nullptr;
        const CMeasure* measure = event ? event->GetMeasure() : nullptr;
        if (measure && measure->GetSystem() == column)
            events.push_back({record->GetX1(), uint32_t(event->GetOnset())});
    }
    return events;
}

// Whether the line has a vertical event among its main items.
bool HasEvents(const CStaffLine& line) {
    const CChunkHitRectPool* pool = line.GetHitPool();
    if (!pool)
        return false;
    for (int32_t item : line.GetMainItems()) {
        const CChunkHitRect* record = pool->GetRecord(item);
        if (record && AsEvent(record->GetChunk()))
            return true;
    }
    return false;
}

// x of the chunk on line `from` moved to the place of the same time on line `to`. Where no time can be
// found, or a span to divide by is empty, x stays where it is.
int32_t MoveXBetweenLines(const CStaffLine& from, const CStaffLine& to, const CMeasureChunk& chunk,
                          int32_t x) {
    const CMeasure* measure = chunk.GetMeasure();
    const CSystem* column = measure ? measure->GetSystem() : nullptr;
    if (!column)
        return x;
    const int64_t measureX = from.GetMeasureX(measure);
    const int64_t measureRight = measureX + measure->GetWidth();
    const std::vector<EventPoint> sourceEvents = EventsInColumn(from, column);
    const EventPoint* left = nullptr;
    const EventPoint* right = nullptr;
    for (const EventPoint& event : sourceEvents) {
        if (event.left < x && (!left || event.left > left->left))
            left = &event;
        if (event.left > x && (!right || event.left < right->left))
            right = &event;
    }
    double t = 0;
    if (!left && !right)
        return x;
    if (left && right) {
        const double width = double(right->left) - left->left;
        if (width <= 0)
            return x;
        t = left->time + (double(x) - left->left) / width * (double(right->time) - left->time);
    } else if (left) {
        const double width = double(measureRight) - left->left;
        if (width <= 0)
            return x;
        t = left->time + (double(x) - left->left) / width * (double(measure->GetDuration()) - left->time);
    }
    if (!HasEvents(to))
        return x;
    const std::vector<EventPoint> targetEvents = EventsInColumn(to, column);
    const EventPoint* lower = nullptr;
    const EventPoint* upper = nullptr;
    for (const EventPoint& event : targetEvents) {
        // Of equal times the lower event is the later one in the list, the upper one the earlier.
        if (double(event.time) < t && (!lower || event.time >= lower->time))
            lower = &event;
        if (double(event.time) >= t && (!upper || event.time < upper->time))
            upper = &event;
    }
    const double lowerX = lower ? double(lower->left) : double(measureX);
    const double lowerTime = lower ? double(lower->time) : 0.0;
    const double upperX = upper ? double(upper->left) : double(measureRight);
    const double upperTime = upper ? double(upper->time) : double(measure->GetDuration());
    const double f = upperTime == lowerTime ? 0.0 : (t - lowerTime) / (upperTime - lowerTime);
    return ClampToInt32(int64_t(lowerX + (upperX - lowerX) * f));
}

} // namespace

void CStaffLine::BuildTempoMarks() {
    ClearTempoMarks();
    if (!m_tempoPool)
        return;
    // Position of the first mark with left >= x.
    auto firstAtOrRight = [this](int64_t x) {
        return std::find_if(m_tempoMarks.begin(), m_tempoMarks.end(),
                            [&](int32_t index) { return m_tempoPool->GetRecord(index)->left >= x; });
    };
    auto takeMark = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value, CChunk* chunk) {
        const int32_t index = m_tempoPool->Allocate();
        if (COverlayMark* mark = m_tempoPool->GetRecord(index))
            mark->Set(x1, y1, x2, y2, value, chunk);
        return index;
    };
    const int lineCount = m_systemLine ? m_systemLine->GetStaffLineCount() : 0;
    std::vector<const CStaffLine*> lines;
    for (int i = 0; i < lineCount; ++i)
        lines.push_back(m_systemLine->GetStaffLine(i));
    if (lines.empty())
        lines.push_back(this);

    // Tempo marks and tempo words of every staff of the printed system, moved onto this line by time.
    for (const CStaffLine* line : lines) {
        if (!line)
            continue;
        for (CMeasureChunk* chunk = line->FindNextChunk(nullptr, 0); chunk;
             chunk = line->FindNextChunk(chunk, 0)) {
            if (chunk->GetTag() != kTempoMarkTag && chunk->GetTag() != kTempoWordTag)
                continue;
            const auto* tempo = dynamic_cast<const ITempoChange*>(chunk);
            if (!tempo)
                continue;
            int32_t x = ClampToInt32(int64_t(line->GetMeasureX(chunk->GetMeasure())) + chunk->GetX());
            if (line != this)
                x = MoveXBetweenLines(*line, *this, *chunk, x);
            // Tempo marks are not held to the scale: a fast mark draws above it.
            const int32_t y = TempoToY(tempo->GetTempo());
            const int32_t index = takeMark(x, y, ClampToInt32(int64_t(x) + kTempoMarkWidth), y, x, chunk);
            m_tempoMarks.insert(firstAtOrRight(x), index);
        }
    }

    // Accelerandos and ritardandos: a ramp of eleven steps from the begin to the end tempo, then the step
    // back to the tempo in force before. The tempo marks are in the list by now, so that a ramp starts from
    // the tempo a metronome mark or tempo word set before it.
    for (const CStaffLine* line : lines) {
        for (CMeasureChunk* chunk = line ? line->FindNextChunk(nullptr, CAccelerandoChunk::kTag) : nullptr;
             chunk; chunk = line->FindNextChunk(chunk, CAccelerandoChunk::kTag)) {
            const auto* piece = dynamic_cast<const CLongChunk*>(chunk);
            const auto* accel =
                piece ? dynamic_cast<const CTempoChunkData*>(piece->GetLayoutData()) : nullptr;
            CVerticalEventChunk* start = accel ? accel->GetFirstChunk() : nullptr;
            CVerticalEventChunk* end = accel ? accel->GetLastChunk() : nullptr;
            if (!start || start == end || !end)
                continue;
            // A run that leaves this printed system starts at its left edge or ends at its right one.
            int32_t startMeasureX = 0;
            int64_t xs = 0;
            if (FindMeasureX(m_systemLine, start->GetMeasure(), startMeasureX))
                xs = int64_t(startMeasureX) + start->GetX();
            int32_t endMeasureX = 0;
            int64_t xe = 0;
            if (FindMeasureX(m_systemLine, end->GetMeasure(), endMeasureX)) {
                xe = int64_t(endMeasureX) + end->GetX();
            } else {
                for (const CMeasure* measure : m_measures)
                    xe += measure->GetWidth();
            }
            const int32_t ns = SystemIndexOf(start);
            const int32_t ne = SystemIndexOf(end);
            // An accelerando has a piece in each of its measures; one ramp is enough.
            if (ns == m_lastAccelStartSystem && ne == m_lastAccelEndSystem && ns != ne)
                continue;
            m_lastAccelStartSystem = ns;
            m_lastAccelEndSystem = ne;
            int64_t w = 0;
            if (m_hitPool) {
                const int32_t record = FindEventRecord(end);
                if (const CChunkHitRect* item = record >= 0 ? m_hitPool->GetRecord(record) : nullptr)
                    w = int64_t(item->GetX2()) - item->GetX1();
            }
            const auto before = firstAtOrRight(xs);
            const int32_t inForce =
                before == m_tempoMarks.begin() ? kTempo120 : m_tempoPool->GetRecord(*std::prev(before))->top;
            const double tempo = YToTempo(inForce);
            const int32_t b = int32_t(std::clamp(tempo * accel->GetBeginValue() / 100.0, double(kLowestTempo),
                                                 double(kHighestTempo)));
            const int32_t e = int32_t(std::clamp(tempo * accel->GetEndValue() / 100.0, double(kLowestTempo),
                                                 double(kHighestTempo)));
            const int64_t step = (int64_t(e) - b) * kTempoStep / kRampIntervals;
            std::vector<int32_t> ramp;
            for (int k = 0; k <= kRampIntervals; ++k) {
                const int32_t x = ClampToInt32(int64_t(double(xs) + k * double(xe - xs) / kRampIntervals));
                const int32_t y = ClampToInt32(int64_t(TempoToY(b)) + k * step);
                ramp.push_back(takeMark(x, y, ClampToInt32(int64_t(x) + kTempoMarkWidth), y, x, start));
            }
            const int32_t back = ClampToInt32(xe + w);
            ramp.push_back(takeMark(back, inForce, back, inForce, ClampToInt32(xe), end));
            m_tempoMarks.insert(firstAtOrRight(xs), ramp.begin(), ramp.end());
        }
    }
    // A tempo mark inside a ramp's span goes between the ramp's steps: the list runs by ascending x, marks at
    // one x in the order they were made.
    std::stable_sort(m_tempoMarks.begin(), m_tempoMarks.end(), [this](int32_t a, int32_t b) {
        return m_tempoPool->GetRecord(a)->left < m_tempoPool->GetRecord(b)->left;
    });
    for (int32_t index : m_tempoMarks)
        m_tempoPool->GetRecord(index)->staffLine = this;
    m_tempoBuilt = true;
}

void CStaffLine::DrawTempoGraph(CScorePainter& painter, const std::vector<tagLineColumn>& columns,
                                const CSystem* firstSystem) {
    if (IsOssiaStaff())
        return;
    if (!m_tempoBuilt)
        BuildTempoMarks();
    int64_t endX = 0;
    for (size_t i = 0; i < m_measures.size(); ++i)
        endX += int64_t(m_measures[i]->GetWidth()) - (i < columns.size() ? columns[i].endInset : 0);
    int32_t y = TempoToY(firstSystem ? firstSystem->GetTempo() : 120);
    int32_t previousX = 0;
    if (m_tempoPool) {
        for (int32_t index : m_tempoMarks) {
            const COverlayMark* mark = m_tempoPool->GetRecord(index);
            if (!mark)
                continue;
            painter.DrawDropLineH(previousX, mark->left, y);
            painter.DrawDropLineV(mark->left, y, mark->top);
            y = mark->top;
            previousX = mark->left;
        }
    }
    painter.DrawDropLineH(previousX, ClampToInt32(endX), y);
}
