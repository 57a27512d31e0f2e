#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/model/DocumentContext.h"
#include "score/model/ObjectFactory.h"
#include "score/structure/ZudLegacyRecord.h"

class CBarlineChunk;
class CLongChunkData;
class CLongChunkEnd;
class CLongPedalChunkData;
class CMeasureChunk;
class CMeasure;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CZudReader;

// After the references of an older file are resolved: every chord sorts and arranges its note heads again.
void UpdateLegacyChords(const ScoreObjectList& objects);

// Reads a score file of the older layout (versions below 512), in which every symbol carries its box in
// pixels of the page image it was recognised on, symbols are grouped by staff inside the rows of a page, and
// barlines are symbols among the others. It builds the objects the current reader builds (a part per stored
// part, a staff per staff record, a system per bar column of a row, a measure per staff and system, barlines,
// chunks and spanning symbols) and fills the same two outputs: the list of loaded objects in creation order
// and the list of part ids. Links are written as ids into the objects' pending-reference rows, as a record
// reader would, and the loader resolves them as for a current file.
//
// Every read is bounded: a file that ends early, a staff block without 'send' or a declared block total
// beyond the data fails the read. The objects made so far stay in the output list for the caller to free.
//
// Defined in ZudLegacyReader.cpp: the container (text styles, staff sizes, parts, pages, rows, blocks) and
// the grid (systems, barlines, measures, locating an x). Defined in ZudLegacySymbols.cpp and the files
// beside it: the symbol records of a staff block and their conversion.
class CZudLegacyReader {
public:
    // Versions below this one are read by this reader.
    static constexpr uint16_t kFirstCurrentVersion = 512;

    // The reader is positioned after the header (magic and version). The id counter is the score's
    // document's.
    CZudLegacyReader(CZudReader& reader, CScore& score, ScoreObjectList& objects,
                     std::vector<int32_t>& partIds);
    ~CZudLegacyReader();
    CZudLegacyReader(const CZudLegacyReader&) = delete;
    CZudLegacyReader& operator=(const CZudLegacyReader&) = delete;

    // Reads the whole remainder of the file. False when the data is damaged (it ends early, a block has no
    // 'send' before the end, a block's declared total lies beyond the data).
    bool Read();

    // How many old symbols could not be placed (no vertical event, chord or note to hang on, an old id
    // without its start, a position that cannot be computed).
    int GetUnplacedCount() const { return m_unplacedCount; }

private:
    // Where an x of a row falls: the column, the measure of a staff there and the position fraction.
    struct SLocation {
        int column = -1;
        CMeasure* measure = nullptr;
        int32_t offset = 0; // from the system's start
        int32_t fraction = 0;
    };

    // ---- Container (ZudLegacyReader.cpp)
    bool ReadTextStyles();
    bool ReadStaffSizes();
    void SkipEarlyBlock();
    bool ReadPart();
    bool ReadPage(int pageIndex, const std::string& folder);
    bool ReadRow();
    // Reads a staff block's header, its records (ReadSymbolRecords) and its text area.
    bool ReadStaffBlock();
    // A fixed-width Windows-1252 string field of the given width, as UTF-8.
    std::string ReadFixedString(size_t width);

    // ---- Grid (ZudLegacyReader.cpp)
    // Numbers the bar columns of the block's records; the number of columns.
    int NumberColumns();
    // Builds the row's systems and barlines from its first block, read ahead; false when it is damaged.
    bool BuildSystems();
    void BuildMeasures();
    // The staff spacing of a staff-size kind at the page's resolution (page units); 0 when unknown.
    int32_t StaffSpacing(int sizeKind) const;
    int32_t StaffHeight(int sizeKind) const;
    // Converts pixels of the page image to page units.
    int32_t ToPageUnits(int32_t pixels) const;
    // Finds the measure and position fraction of an x (page units from the row's left edge) on a staff.
    // False when the row has no system there or the fraction cannot be computed.
    bool Locate(int staffIndex, int32_t x, SLocation& where);
    // The leading offset of the staff's measure in a column of the row (raised by clefs, keys and meters).
    int32_t& Lead(int staffIndex, int column);
    // The next object id of the document.
    int32_t NextId();

    // ---- Symbol records (ZudLegacySymbols.cpp)
    // Reads one record (header by version, body by tag) into record. False when the data ends inside it.
    bool ReadSymbolRecord(SLegacySymbolRecord& record);
    // Reads the records of one staff block into m_records up to and with 'send', then reads and discards
    // records while the sum of size bytes stays within the declared total. False when the data ends first.
    bool ReadSymbolRecords(int32_t declaredTotal);
    // Converts the block's records, in stored order, on the staff at staffIndex with staff spacing s.
    void ConvertSymbolRecords(int staffIndex, int32_t staffSpacing);
    // Clears the current vertical event, chord and note (at the start of every part).
    void ResetSymbolState();
    // Converts one record; false when it should have made something and could not be placed.
    bool ConvertSymbolRecord(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing);
    // Common steps of a symbol that becomes a chunk of a measure: located from x on the staff, owner and
    // fraction set, hidden flag applied, appended to the object list. False (the chunk freed) when x falls in
    // no measure.
    bool PlaceChunk(std::unique_ptr<CMeasureChunk> chunk, int staffIndex, int32_t x, bool hidden,
                    SLocation* where = nullptr);
    // A spanning symbol's data object joins the staff's list and the object list.
    void AddSpanningToStaff(CLongChunkData* data, int staffIndex);
    // A start or end marker of the data object in the measure at the fraction.
    CLongChunkEnd* PlaceMarkerAt(CLongChunkData* data, bool start, CMeasure* measure, int32_t fraction);

    // ---- Symbol conversions (ZudLegacyTexts.cpp): positioned symbols, texts, stave-start symbols, jumps
    bool ConvertPositionedSymbol(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing);
    bool ConvertStaveStart(const SLegacySymbolRecord& record, int staffIndex);
    bool ConvertJump(const SLegacySymbolRecord& record, int staffIndex);
    // ---- (ZudLegacyChords.cpp): vertical events, rests, chords, notes, ties, beams, tuplets, arpeggios
    bool ConvertVerticalEvent(const SLegacySymbolRecord& record, int staffIndex);
    bool ConvertStem(const SLegacySymbolRecord& record, int32_t staffSpacing);
    bool ConvertNote(const SLegacySymbolRecord& record);
    bool ConvertTie(const SLegacySymbolRecord& record, int staffIndex);
    bool ConvertBeam(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing);
    bool ConvertTuplet(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing);
    bool ConvertArpeggio(const SLegacySymbolRecord& record, int32_t staffSpacing);
    // ---- (ZudLegacySpanning.cpp): spanning symbols with markers, slurs, pedals
    bool ConvertMarkedSpan(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing);
    bool ConvertPedal(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing);
    bool ConvertPedalStep(const SLegacySymbolRecord& record, int staffIndex);
    void AddPedalStep(CLongPedalChunkData* pedal, const SLocation& place);

    CZudReader& m_reader;
    CScore& m_score;
    ScoreObjectList& m_objects;
    std::vector<int32_t>& m_partIds;
    ObjectIdCounter* m_idCounter = nullptr;
    uint16_t m_version = 0;

    // Staff-size table: staff heights in pixels by kind.
    std::vector<int32_t> m_staffHeights;

    // The part being read, its staves in index order, and the running barline of the part.
    CPart* m_part = nullptr;
    std::vector<CStaff*> m_staves;
    CBarlineChunk* m_runningBarline = nullptr;

    // The page being read: its resolution (dots per inch).
    int32_t m_resolution = 0;

    // The row being read: its systems in column order with their widths, the measures of every staff of the
    // part in column order with their leading offsets, and the running x.
    std::vector<CSystem*> m_rowSystems;
    std::vector<int32_t> m_rowWidths;
    std::vector<std::vector<CMeasure*>> m_measures;
    std::vector<std::vector<int32_t>> m_leads;
    int32_t m_runningX = 0;

    // The staff block being read: its rectangle (page units), text area and records.
    int32_t m_blockLeft = 0;
    int32_t m_blockTop = 0;
    int32_t m_blockRight = 0;
    int32_t m_blockBottom = 0;
    std::vector<uint8_t> m_textArea;
    std::vector<SLegacySymbolRecord> m_records;

    SLegacySymbolState m_symbols;
    SLegacySymbolMaps m_symbolMaps;
    int m_unplacedCount = 0;
    int32_t m_leadOutsideRow = 0;
};
