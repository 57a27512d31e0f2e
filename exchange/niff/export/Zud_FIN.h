#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CChunk;
class CDurationChunk;
class CLongChunkData;
class CMeasure;
class CPart;
class CScore;
class CScorePage;
class CScorePainter;
class CStaffLine;
class CStemChunk;
class CSystemLine;
class chk_StringTbl;
class finchunkbase;
class finlist;
class finscore;

// Writes a score as a NIFF file: NIFF 6a, NIFF 6b, 6b arranged for other notation programs that want every
// staff in every system and one part per staff (the "Sibelius" flags), or one 'FFIN' file for all score
// parts. The whole file is built in memory as a chunk tree and saved in one piece through a temporary file
// renamed over the target, so a failed export never leaves a partial file.
//
// Entry points answer 0 (written), 1 (nothing written: the score cannot be represented or memory ran out)
// or 2 (the file could not be written). After 1 or 2, GetMessage names the reason; the caller shows it.
// Messages the writer shows itself: 61492 (Sibelius arrangement splits instruments) and one warning when a
// text had to be written as UTF-8.
//
// The methods live in several sources:
//   Zud_FIN.cpp           driver, flavours, file names, setup section, ids, strings, ratios
//   Zud_FINLayout.cpp     layout cursor, placed records, pages, systems, staves, time slices and timing
//   (symbol writers)      single symbols and multi-node symbols, in their own sources
class CZud_FIN {
public:
    static constexpr int kWritten = 0;
    static constexpr int kNothingWritten = 1;
    static constexpr int kFileError = 2;

    // A time or duration in whole notes. Arithmetic is 64-bit; sums keep the common denominator unreduced,
    // as the file shows them.
    struct CRatio {
        uint64_t num = 0;
        uint64_t den = 1;

        constexpr CRatio() = default;
        constexpr CRatio(uint64_t n, uint64_t d) : num(n), den(d) {}

        // A numerator of 2^32 - 1 compares above every ordinary value: the "nothing pending" duration.
        static constexpr CRatio Infinite() { return CRatio(0xFFFFFFFFull, 1); }
        static uint64_t Gcd(uint64_t a, uint64_t b);
        // Divides both by their greatest common divisor (nothing when it is 0 or 1).
        CRatio& Reduce();
        CRatio Reduced() const {
            CRatio r = *this;
            return r.Reduce();
        }
        // p/q + r/s over the least common multiple of q and s, not reduced.
        CRatio operator+(const CRatio& other) const;
        // Numerators and denominators multiplied separately, not reduced.
        CRatio operator*(const CRatio& other) const { return CRatio(num * other.num, den * other.den); }
        // The numerator multiplied by a count, the denominator kept; a negative count gives 0.
        CRatio Times(int64_t count) const { return CRatio(count > 0 ? num * uint64_t(count) : 0, den); }
        bool operator<(const CRatio& other) const;
        bool operator==(const CRatio& other) const;
        bool operator>(const CRatio& other) const { return other < *this; }
        static CRatio Min(const CRatio& a, const CRatio& b) { return b < a ? b : a; }
        static CRatio Max(const CRatio& a, const CRatio& b) { return a < b ? b : a; }
    };

    // The rhythm of one staff across the score part: meter, the current event and the measure start.
    struct CStaffTiming {
        CRatio meter{4, 4};
        CRatio eventDuration{0, 1};
        CRatio lastDuration{0, 1};
        CRatio shortestPending{0, 1};
        CRatio eventTime{0, 1};    // since the measure start
        CRatio measureStart{0, 1}; // since the score part's start
        int32_t measureNumber = 1;
        CRatio firstSaved{0, 1};  // measure start where the first alternative ending began
        CRatio secondSaved{0, 1}; // latest end of an alternative ending
        bool firstInEvent = true;

        void Init() { *this = CStaffTiming(); }
        // A chord or rest of the current event with that duration.
        void AdvanceEvent(const CRatio& duration);
        // Moves to the next event; with a measure number (not 0) to that measure's start, in meters from the
        // current measure.
        void NextEvent(int32_t measureNumber);
        // A barline starts a measure: its measure number (of the system on its right), its ending-start mask
        // and its ending-end flag.
        void StartMeasure(int32_t barlineMeasureNumber, uint32_t endingStart, bool endingEnd);
    };

    // A chord's or rest's duration: code 1 (breve) 2 x meter; code 2 of a rest the meter; else 1/2^(code-2);
    // then each dot; reduced.
    static CRatio GetChordDuration(int32_t code, int32_t dots, bool isRest, const CRatio& meter);

    // One symbol of the staff line as laid out (page units, the line's own horizontal coordinates; vertical
    // values below the staff's top line).
    struct CPlacedRecord {
        CChunk* object = nullptr;
        uint32_t type = 0; // the type tag of the object ('brln', 'vert', 'stem', 'slu[', ...)
        int32_t x = 0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        std::array<int32_t, 8> points{}; // slur markers: P0..P3 as (x, y)
        bool hasPoints = false;
    };

    // A rectangle in NIFF units (or page units, before conversion).
    struct CNiffRect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    // The writer's place in the score's layout: score part, page, printed system, staff line, and the
    // placed records of the selected staff line.
    class CLayoutCursor {
    public:
        CLayoutCursor();
        ~CLayoutCursor();
        CLayoutCursor(const CLayoutCursor&) = delete;
        CLayoutCursor& operator=(const CLayoutCursor&) = delete;

        // Forgets every selection and registers the score's pages with the painter.
        void Reset(CScore* score);
        bool SelectPart(int i);
        bool SelectPage(int i);
        bool SelectSystem(int i);
        bool SelectStaffLine(int i);

        CScore* GetScore() const { return m_score; }
        CPart* GetPart() const { return m_part; }
        int GetPartIndex() const { return m_partIndex; }
        CScorePage* GetPage() const { return m_page; }
        int GetPageIndex() const { return m_pageIndex; }
        CSystemLine* GetSystem() const { return m_system; }
        int GetSystemIndex() const { return m_systemIndex; }
        CStaffLine* GetStaffLine() const { return m_staffLine; }
        int GetStaffLineIndex() const { return m_staffLineIndex; }
        int GetStaffLineCount() const;
        CScorePainter& GetPainter() { return *m_painter; }

        // The staff number of staff line i of the system, -1 when there is none.
        int32_t GetStaffNumber(int i) const;
        // Staff line i's rectangle on the page, margins and indents included, x scale / 9144.
        CNiffRect GetStaffRect(int32_t scale, int i);
        // The room between staff line i and the next one (of the next system for the last line), x scale /
        // 9144.
        int32_t GetStaffGap(int32_t scale, int i) const;
        // The union of the first and last staff lines' rectangles.
        CNiffRect GetSystemRect(int32_t scale);

        // Builds the placed records of the selected staff line.
        void BuildRecords();

        // ---- Record queries
        int GetRecordCount() const { return int(m_records.size()); }
        const CPlacedRecord& GetRecord(int i) const { return m_records[size_t(i)]; }
        CChunk* GetRecordObject(int i) const { return m_records[size_t(i)].object; }
        uint32_t GetRecordType(int i) const { return m_records[size_t(i)].type; }
        // The record's box and x in NIFF units.
        CNiffRect GetRecordBox(int i) const;
        int32_t GetRecordX(int i) const;
        // Control point k (0..3) in NIFF units.
        void GetRecordPoint(int i, int k, int32_t& x, int32_t& y) const;
        // The next record after index `after` with the type (0: any), -1 when none.
        int FindNextRecord(int after, uint32_t type) const;
        // The record of the object, -1 when none.
        int FindRecord(const CChunk* object) const;
        int GetCurrentRecord() const { return m_currentRecord; }
        void SetCurrentRecord(int i) { m_currentRecord = i; }

        // Adds a record for tests of the walk (a staff line's records are otherwise only built).
        void AppendRecord(const CPlacedRecord& record) { m_records.push_back(record); }
        void ClearRecords() { m_records.clear(); }

    private:
        // A record of the object on the selected staff line from its layout entry; false when it has none.
        bool AddPlacedRecord(CChunk* object, uint32_t type, int32_t offset);
        void AddLongMarkerRecord(CChunk* marker, bool start, int32_t offset);
        void AddVerticalEventRecords(CChunk* event, int32_t offset);
        int32_t TopLineOffset(int32_t positionCode) const;

        CScore* m_score = nullptr;
        CPart* m_part = nullptr;
        int m_partIndex = -1;
        CScorePage* m_page = nullptr;
        int m_pageIndex = -1;
        CSystemLine* m_system = nullptr;
        int m_systemIndex = -1;
        CStaffLine* m_staffLine = nullptr;
        int m_staffLineIndex = -1;
        std::unique_ptr<CScorePainter> m_painter;
        std::vector<CPlacedRecord> m_records;
        int m_currentRecord = -1;
        int32_t m_topLineY = 0;
        // The printed system laid out again last.
        const CSystemLine* m_relaidSystem = nullptr;
    };

    // Pedal records; the writer keeps their map but never fills it.
    struct CPeddInfo {
        int16_t niffId = -1;
    };

    // Kinds of multi-node symbols, each with its own id map.
    enum EIdKind {
        kIdBeam,
        kIdHairpin,
        kIdTie,
        kIdTuplet,
        kIdSlur,
        kIdTrill,
        kIdOctaveLine,
        kIdGlissando,
        kIdArpeggio,
        kIdKindCount
    };

    // The grace group open in the staff walk.
    struct CGraceState {
        int32_t count = 0; // grace events of the open group, 0 = none
        int32_t mainX = 0; // left edge of the group's main event (NIFF units)
        bool noMainChord = false;
        CRatio ratio{1, 4};
        CRatio runningOffset{0, 1};
        void Clear() { *this = CGraceState(); }
    };

    // One lyric line's joined word in progress.
    struct CLyricLine {
        int16_t niffId = -1;
        bool continuation = false;
    };

    // Sibelius instrument table entry: instrument number, its staves in the score part, running counter.
    struct CSibInstrument {
        int32_t number = -1;
        int32_t count = 0;
        int32_t counter = 0;
    };

    CZud_FIN();
    virtual ~CZud_FIN();
    CZud_FIN(const CZud_FIN&) = delete;
    CZud_FIN& operator=(const CZud_FIN&) = delete;

    // ---- Entry points (Zud_FIN.cpp)
    // One 'FFIN' file for all score parts.
    int ExportFfin(CScore* score, const std::filesystem::path& path);
    // One NIFF file per score part ("_partN" in the name when the score has several).
    int ExportParts(CScore* score, const std::filesystem::path& path, bool longOffsets, bool sibA, bool sibB,
                    bool sibC);
    int ExportPart(CPart* part, const std::filesystem::path& path, int index, bool longOffsets, bool sibA,
                   bool sibB, bool sibC);
    // Builds the file of score part `index` (-1: all of them) and saves it.
    int WriteFile(const std::filesystem::path& path, const char* version, int index);
    void Reset();

    // The file of score part i of several: "_part" and i + 1 before the file name's last ".", or appended
    // when the name has none.
    static std::filesystem::path GetPartPath(const std::filesystem::path& path, int index);

    // The reason for the last result 1 or 2 (empty after 0) and its string id (0 when none).
    const std::string& GetMessage() const { return m_message; }
    uint32_t GetMessageId() const { return m_messageId; }
    // The file bytes of the last file built (also kept when saving failed).
    const std::vector<uint8_t>& GetLastFileBytes() const { return m_lastBytes; }
    // For tests of the out-of-memory path: in every file's chunk tree, the factory call after that many
    // successful ones fails as if memory had run out (-1: never).
    void FailAllocationForTests(int successfulCalls) { m_failAllocationAfter = successfulCalls; }
    // The files written by the last entry point, in order.
    const std::vector<std::filesystem::path>& GetWrittenFiles() const { return m_writtenFiles; }

    // Part id of a staff's instrument: the number itself, or with the Sibelius split the consecutive id of
    // that instrument's next staff (-1 for an instrument not in the table).
    int32_t MapPartId(int32_t instrument);

    // ---- Shared by every writer (Zud_FIN.cpp)
    // The offset of a text (UTF-8) in the string table, written as Windows-1252 when it fits, else as
    // UTF-8; -1 and the export fails when it cannot be addressed (6a beyond 32767 bytes) or memory runs out.
    int32_t AddString(const std::string& text);
    // A new NIFF id for the object in the kind's map; -1 and the export fails when ids run out or the object
    // already holds one.
    int32_t NewNiffId(EIdKind kind, int32_t objectId);
    // The NIFF id of the object, -1 when it has none; forgetting removes it.
    int32_t LookUpNiffId(EIdKind kind, int32_t objectId) const;
    void ForgetNiffId(EIdKind kind, int32_t objectId);
    // The ratio as 16-bit numerator and denominator: as it is when both fit, else reduced; false and the
    // export fails when even the reduced value does not fit.
    bool FitRatio(const CRatio& value, int16_t& num, int16_t& den);
    // Records the reason of a failing export (the first one counts) and answers false.
    bool Fail(uint32_t messageId, const std::string& detail = {});
    // Whether the export has failed (a walk handler whose failure is ignored may still have failed it).
    bool HasFailed() const { return m_failed; }

    // ---- Data section (Zud_FINLayout.cpp)
    bool WriteData(int partIndex);
    bool WritePart(int i, bool withPartIds);
    bool WritePageHeader(int partIndex);
    bool WriteSystemHeader();
    bool WriteStaffHeader();
    bool WriteStaff();
    bool WriteEmptyStaffHeader(int32_t instrument, int32_t staffNumber);
    bool WriteEmptyStaff();
    bool WriteTimeSlice(int type, const CRatio& start, int32_t horizontal, int32_t vertical);
    bool WriteBarline(int record, bool first);
    bool WriteEventSlice(int record);
    bool WriteGraceSlice(int record);
    bool WriteEmptyKeySignature(int32_t x);

    // The staff walk's state, shared with the symbol writers.
    CStaffTiming& GetTiming() { return *m_timing; }
    CLayoutCursor& GetCursor() { return m_cursor; }
    finscore* GetContainer() const { return m_container.get(); }

    // Symbol writers: single symbols and multi-node symbols.
    // Each appends its chunks to the current staff list and answers false when a chunk or tag cannot be
    // made (or the export failed on the way); positions are measured from the event origin and the bottom
    // staff line. The staff walk reaches them through HandleSymbolRecord (Zud_FINSymbols.cpp).

    // A tag position already relative to the event origin and the bottom staff line.
    struct CNiffPlace {
        int32_t horizontal = 0;
        int32_t vertical = 0;
    };

    // ---- Single symbols (Zud_FINSymbols.cpp)
    // A chord's 'stem' with its articulations, ornaments and tremolo; inside a grace group also its grace
    // offset. The chord becomes the current chord.
    bool WriteChord(int record);
    // The point the chord's stem and the nodes anchored on the chord are measured from, from the record's
    // box (NIFF units).
    void GetChordReferencePoint(int record, int32_t& x, int32_t& y) const;
    // A note head of the current chord with its accidental, parentheses and dots, then its glissandos,
    // arpeggio and ties.
    bool WriteNoteHead(int record);
    bool WriteRest(int record);
    // Measures the grace group that starts at the record: its events, the main event's x and the ratio that
    // fits the grace values into the room before the main chord.
    void MeasureGraceGroup(int record);
    bool WriteClef(int record);
    bool WriteKeySignature(int record);
    bool WriteTimeSignature(int record);
    bool WriteJump(int record);
    bool WriteDynamic(int record);
    // A written crescendo's word as a 'dynm'; a kind other than louder or softer writes nothing.
    bool WriteCrescendoText(int record);
    bool WriteTempoWord(int record);
    bool WriteMetronomeMark(int record);
    // An accelerando's word. From the walk, one that stands nearer to the next event than to the current
    // one waits for the next event slice (FlushAccelerandos).
    bool WriteAccelerando(int record, bool fromWalk);
    bool FlushAccelerandos();
    // The left edge of the next vertical event's record after the record; false when none follows.
    bool FindNextEventX(int record, int32_t& x) const;
    // A 'tmpo' holding a word, at the box's left and bottom.
    bool WriteTempoText(const std::string& text, const CNiffRect& box, bool hidden);
    bool WritePedal(int record);
    bool WriteFingering(int record);
    bool WriteBreath(int record);
    // Every line of a text chunk as its own 'text', spread evenly over the box.
    bool WriteStaffText(int record);
    // A 'text': StaffName for a staff's name, AbsPlace when a place is given, Invisible when hidden, FontID
    // unless the font value has bit 0x8000 set (-1: none).
    bool WriteText(const std::string& text, bool staffName, bool hidden, const CNiffPlace* place = nullptr,
                   int32_t font = -1);
    // The lyric syllables of the vertical event, after its event slice: hyphenated words are joined
    // (except with Sibelius flag C), their later syllables written as continuation nodes.
    bool WriteLyrics(int record);
    bool WriteLyric(const std::string& text, int verse, int32_t id, int nodes);
    // A NIFF id that no symbol map holds (a joined lyric word); -1 and the export fails when ids run out.
    int32_t NewLyricId();

    // ---- Multi-node symbols (Zud_FINMultiNode.cpp)
    // The current chord's node of its beam, with the beam lines to either side (no hooks).
    bool WriteBeam(int record);
    // The note's node(s) of the tie: two nodes for a tie within a staff line, four across a system break.
    bool WriteTie(class CTieChunkData* tie, class CNoteChunk* note);
    // A slur start waits for the next chord (FlushSlurStarts); a slur end is written at the current chord.
    bool WriteSlurMarker(int record);
    bool FlushSlurStarts(int chordRecord);
    bool WriteHairpin(int record);
    bool WriteOctaveLine(int record);
    // A tuplet node; both markers scale the last duration by the tuplet's ratio.
    bool WriteTuplet(int record);
    // A trill mark or its end is written with the chord it stands nearest to: now, or after the next chord
    // (FlushTrills).
    bool QueueTrillStart(int record);
    bool QueueTrillEnd(int record);
    // Writes a trill's start or end mark at x with the current chord, or queues it for the next chord when
    // that one stands nearer.
    bool WriteOrQueueTrillMark(int record, int32_t x);
    bool FlushTrills(int chordRecord);
    bool WriteTrill(int record);
    // The glissandos that end and start at the note; anchor is the kind of the chunk written last for the
    // note (0: only its 'note') and becomes 'glis' after each node.
    bool WriteGlissando(class CNoteChunk* note, uint32_t& anchor);
    bool WriteArpeggio(class CArpeggioChunk* arpeggio, uint32_t anchor);
    // (end of symbol writers)

protected:
    // ---- Setup section (Zud_FIN.cpp)
    bool WriteSetup(const char* version, bool ffin);
    bool BuildSibeliusTables(int partIndex);
    void FreeSibeliusTables();
    void ClearSibeliusCounters();
    // Converts a part name or text to the bytes the file holds.
    std::string EncodeText(const std::string& text);

    // ---- Data section helpers (Zud_FINLayout.cpp)
    bool WriteSystemStaves();
    bool WriteStaffGroups();
    bool WriteStaffHeaderChunk(const CNiffRect& rect, int32_t partId, int32_t staffNumber);
    // Builds the selected staff line's records and resets the walk's origins, grace state and chord.
    void StartStaffWalk();
    // Makes the staff number's timing record the current one (the table grows with the staves).
    CStaffTiming& TimingFor(int32_t staffNumber);
    // The Sibelius instrument of a staff number of the score part, -1 when none.
    int32_t SibeliusInstrument(int32_t staffNumber) const;
    int32_t PartStaffCount() const;
    // Height plus gap of staff line `line` (10 for each that is not positive): what an added empty staff
    // takes.
    int32_t MissingStaffHeight(int line);
    void ComputeSibeliusHeights();
    // The record's handler; stop is set when its failure ends the export.
    bool HandleRecord(int record, bool& stop);
    bool IsGraceEvent(int record) const;

    // ---- Where the staff walk calls the symbol writers (Zud_FINHandlers.cpp)
    // The handler of every record type but barlines and vertical events; stop is set when its failure ends
    // the export, handled when the type has a handler.
    bool HandleSymbolRecord(int record, uint32_t type, bool& stop, bool& handled);
    // The lyrics of an event slice.
    bool WriteEventLyrics(int record);
    // The accelerandos deferred to the next event slice.
    bool FlushDeferredAccelerandos();
    // Measures the grace group that starts at the record and fills the grace state.
    bool OpenGraceGroup(int record);

    CScore* m_score = nullptr;
    CPart* m_scorePart = nullptr;
    CLayoutCursor m_cursor;
    std::unique_ptr<finscore> m_container;
    chk_StringTbl* m_strings = nullptr;

    int32_t m_lastNiffId = -1;
    std::array<std::map<int32_t, int16_t>, kIdKindCount> m_idMaps;
    std::map<int32_t, CPeddInfo> m_pedalMap;
    std::deque<CLongChunkData*> m_slurStarts;
    std::deque<int> m_trillRecords;
    std::deque<int> m_accelerandoRecords;

    // Staff timing records by staff number; grown with the score part's staves.
    std::vector<CStaffTiming> m_timings;
    CStaffTiming* m_timing = nullptr;

    bool m_longOffsets = false;
    bool m_sibA = false;
    bool m_sibB = false;
    bool m_sibC = false;
    bool m_ffin = false;
    std::array<CLyricLine, 8> m_lyricLines{};

    std::vector<int32_t> m_sibStaffInstrument;
    std::vector<CSibInstrument> m_sibInstruments;
    // System heights of the page in the Sibelius arrangement, grown with the page.
    std::vector<int32_t> m_systemHeights;
    int32_t m_extraPageHeight = 0;
    int32_t m_systemHeight = 0;

    // Staff walk state.
    int32_t m_staffHeight = 0;
    int32_t m_measureOriginX = 0;
    int32_t m_eventOriginX = 0;
    CStemChunk* m_currentChord = nullptr;
    CDurationChunk* m_currentDuration = nullptr;
    CGraceState m_grace;

    bool m_failed = false;
    std::string m_message;
    uint32_t m_messageId = 0;
    bool m_textAsUtf8 = false;
    bool m_shownSplitMessage = false;
    bool m_inBatch = false;
    int m_failAllocationAfter = -1;
    // The staff line whose rectangle an empty staff of the Sibelius arrangement takes.
    int m_emptyStaffLine = 0;
    std::vector<uint8_t> m_lastBytes;
    std::vector<std::filesystem::path> m_writtenFiles;
};
