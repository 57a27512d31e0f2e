#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/DocumentContext.h"
#include "score/model/ScoreObject.h"

class CMeasureChunk;
class CZudReader;

// Objects read from one stream, in record order. The list does not own them by itself: whoever runs the load
// passes frees what no container claims (FreeUnclaimedObjects) or, when nothing was claimed yet, everything
// (DeleteScoreObjectList).
using ScoreObjectList = std::vector<CScoreObject*>;

// Creates an object of one class with its persistent id and the class's defaults. The subtype is the event
// subtype of the MIDI-event chunks that have one (0 for every other class, and when a record is read: the
// body then carries it).
using ScoreObjectCreator = std::unique_ptr<CScoreObject> (*)(uint32_t tag, int32_t id, int32_t subtype);

// The record factory: which class a record's tag makes. The table is built once, in ObjectFactory.cpp, from
// the classes of the score model; every class that is saved as a record of its own enters it there. Tags the
// table does not hold ('scor', which the score reads itself, the never-saved pieces of spanning symbols
// ending in '~', and anything unknown) make nothing and their records are skipped by length.
class CObjectFactory {
public:
    // A new object of the tag's class, or null for a tag the table does not hold.
    static std::unique_ptr<CScoreObject> Create(uint32_t tag, int32_t id, int32_t subtype = 0);
    // The same for measure chunks only: null for a tag that makes no measure chunk.
    static std::unique_ptr<CMeasureChunk> CreateMeasureChunk(uint32_t tag, int32_t id, int32_t subtype);
    static bool IsKnownTag(uint32_t tag);
    // Enters a class under a tag, replacing an entry of the same tag. The table is shared by every thread;
    // registration and creation are safe to mix.
    static void RegisterClass(uint32_t tag, ScoreObjectCreator creator);
};

// Rank of each tag in the order in which objects read back from a memory stream must be processed: containers
// before their contents, each spanning-symbol group piece, data, start and end marker. Tags not in the table
// (among them 'scor' and 'temk') rank 0.
class CTagOrderTable {
public:
    static int GetOrder(uint32_t tag);
};

// Why a read of records failed, as a string-table id: 162 "File corrupted".
constexpr uint32_t kMessageFileCorrupted = 162;

// Reads records from the reader's position to the end of its data and appends one new object per record of a
// known tag (the object reads its own body, which never reaches past its record: fields beyond the record's
// end keep their defaults). Unknown records are skipped by their length; a record never moves the reader
// backwards. False when a record has a length of 0 or the data ends inside a record header; the objects made
// so far stay in the list for the caller to free.
bool ReadScoreObjectList(ScoreObjectList& list, CZudReader& reader);
// Clears the map and enters every object under its current id, in list order (a later object of the same id
// replaces an earlier one).
void BuildObjectIdMap(const ScoreObjectList& list, ScoreObjectIdMap& idMap);
// Every object of the list offers itself the objects its pending-reference table names, in list order.
void ResolveObjectReferences(const ScoreObjectList& list, const ScoreObjectIdMap& idMap);
// Gives every object of the list, in list order, the next id of the counter (nothing without a counter).
void RenumberObjectIds(const ScoreObjectList& list, ObjectIdCounter* counter);
// Stable sort of the list by tag rank.
void SortObjectsByTagOrder(ScoreObjectList& list);
// After reference resolution: frees every object of the list that no container claimed (with whatever it took
// in) and leaves in the list, in their order, only the objects still alive. The caller claims the objects it
// holds itself (the parts) beforehand.
void FreeUnclaimedObjects(ScoreObjectList& list);
// Frees the objects of a load that failed before any container claimed one, and empties the list.
void DeleteScoreObjectList(ScoreObjectList& list);
