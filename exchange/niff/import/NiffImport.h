#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/niff/import/NiffRead.h"
#include "exchange/niff/import/NiffScoreBuilder.h"

class CNoteChunk;
class COperationTransaction;
class CPart;
class CScore;
class CStemChunk;

// Turns one NIFF file into a new part of an existing, empty score. It owns the reader and the score builder,
// checks that the file's structure is one it supports, takes over the instrument names, title, composer and
// fonts, lays out pages, systems and staves, and then converts the symbols system by system. The whole import
// is one group of a transaction without history (the builder opens and closes it).
//
// Defined in NiffImport.cpp (the driver, the layout pass and the content pass), NiffImportSymbols.cpp
// (barlines, staff signatures, time slices) and NiffImportMarks.cpp (the remaining marks).
class CNiffImport {
public:
    explicit CNiffImport(CScore* score);
    // Deletes the builder first (which finishes the score), then the collections, then the reader.
    virtual ~CNiffImport();
    CNiffImport(const CNiffImport&) = delete;
    CNiffImport& operator=(const CNiffImport&) = delete;

    // Imports the file into a new part of the score; true when it was imported (also when a failing system
    // stopped it after the part was made). On failure the user has seen the message.
    bool Import(COperationTransaction* transaction, const std::string& path);

    // The new part, null before it is made.
    CPart* GetPart() const { return m_part; }

    // A note that starts a tie: its tie direction (-1, 1, or 0 for none) and whether the tie is hidden.
    struct TieBeg {
        CNoteChunk* note = nullptr;
        int direction = 0;
        bool hidden = false;
    };
    // A slur by its NIFF id: start and end chord, direction (-1 or 1), hidden.
    struct SlurData {
        CStemChunk* start = nullptr;
        CStemChunk* end = nullptr;
        int direction = 1;
        bool hidden = false;
    };
    // A trill: start and end position (-1 while unknown), accidental (0, 8 natural, 32 flat, 128 sharp), NIFF
    // id (-1 for none), hidden.
    struct TrillData {
        int32_t start = -1;
        int32_t end = -1;
        int32_t accidental = 0;
        int32_t id = -1;
        bool hidden = false;
    };
    // A tuplet being read by its NIFF id: how many nodes it has and has seen, its two numbers (count in the
    // time of inTimeOf), its placement (0 none, 1 above, 2 below) and whether it is hidden.
    struct TupletData {
        int16_t id = -1;
        int32_t nodeCount = 0;
        int32_t nodesSeen = 0;
        int32_t count = 0;
        int32_t inTimeOf = 0;
        int32_t placement = 0;
        bool hidden = false;
    };

private:
    // ---- Driver (NiffImport.cpp) -------------------------------------------------------------------------
    // At least one page, 1..100 systems a page, 1..100 staves a system, 5 lines a staff, and a unit the page
    // scale can use; otherwise message 57368 and false.
    bool CheckStructure();
    // The part descriptions into the score's instrument table, then title and composer from 'INFO'.
    void ImportPartDescriptions();
    // Every font description not yet among the score's text styles becomes one.
    void ImportFonts();
    // The layout pass, then the content pass; false when no reader cursor could be opened.
    bool ImportPages();
    // The page scale from the file's units; false for units the importer cannot scale.
    bool ComputePageScale(int32_t& numerator) const;
    // Layout pass, per page, system and staff.
    void SetUpPage(int cursor);
    void ComputePageMargins(int32_t& left, int32_t& right);
    void SetUpSystem(int cursor);
    void SetUpStaff(int cursor);
    // The staff slot of the cursor's staff: its NIFF id when it lies in 0..99, else its index in the system.
    int StaffSlot(int cursor);
    // The NIFF rectangle of the cursor's staff.
    CNiffRect NiffStaffRect(int cursor);
    // Maps NIFF positions of the cursor's staff with the staff mapping of the builder's current slot.
    CNiffScale StaffScale(int cursor);
    // Content pass, per system (cursor on the system): barlines on its first staff, then every staff's passes
    // in file order, each paired with its slot, then the slurs and trills drained. False stops the import.
    bool ImportSystem(int cursor);
    // Every entry with both chords becomes a slur; every trill with both ends a trill line. Both emptied.
    void DrainSlurs();
    void DrainTrills();
    // Every tie beginning ties its note to the next note; the list is emptied.
    void DrainTies();
    // Shows the warning that the import stopped in the system (1-based over the file).
    void ReportStoppedSystem(int systemIndex);

    // ---- Symbol conversion (NiffImportSymbols.cpp) ------------------------------------------------------
    // The cursor has the staff selected; the passes walk its objects from the start.
    // Measures and barlines from the system's first staff; false (after message 57364) for a time slice
    // without placement.
    bool ImportBarlines(int cursor);
    // Clefs, key and time signatures.
    void ImportStaffSignatures(int cursor);
    // Chords, notes, rests and what hangs on them; the grace run takes only grace stems. The ordinary run
    // sets m_metGraceStems when it passed grace stems over.
    void ImportTimeSlices(int cursor, bool grace);

    // ---- Marks conversion (NiffImportMarks.cpp) --------------------------------------------------------
    void ImportDeferredMarks(int cursor);

    std::string m_path;
    CNiffRead m_reader;
    CScore* m_score;
    CPart* m_part = nullptr;
    std::unique_ptr<CNiffScoreBuilder> m_builder;
    // Open tie beginnings in file order, drained after the last system.
    std::vector<TieBeg> m_tieBegs;
    // Slurs of the current system by NIFF id, and its trills.
    std::map<int16_t, SlurData> m_slurs;
    std::vector<TrillData> m_trills;
    // Tuplets being read, by NIFF id, and the stack of ids waiting for the next chord.
    std::map<int16_t, TupletData> m_tuplets;
    std::vector<int16_t> m_tupletStack;
    // Layout pass: the current page's scaled size and margins, and the scaled staff rectangles of its
    // systems in file order (the neighbours that give each staff its space above and below).
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    int32_t m_pageLeftMargin = 0;
    int32_t m_pageRightMargin = 0;
    std::vector<CNiffRect> m_pageSystems;
    std::vector<std::vector<CNiffRect>> m_pageStaves;
    // Set by the ordinary time-slice run of a staff when it passed grace stems over.
    bool m_metGraceStems = false;
    // The chunks of the current staff queued while a stem waits for its first note: articulations,
    // ornaments and slurs, in file order.
    std::vector<CNiffReadChunk> m_queuedArticulations;
    std::vector<CNiffReadChunk> m_queuedOrnaments;
    std::vector<CNiffReadChunk> m_queuedSlurs;

    // ---- Helpers of the time-slice pass (NiffImportSymbols.cpp) -------------------------------------------
    // One 'tupl' node: a new tuplet (pushed on the stack), or one more node of a known one (pushed again
    // until it has seen all its nodes).
    void ReadTuplet(const CNiffReadChunk& tuplet);
    // Starts (no node counted yet) or extends every tuplet whose id waits on the stack at a new chord; the
    // stack is emptied.
    void DrainTupletStack(CStemChunk* chord);
    // An ornament at the current chord (null when the current duration object is a rest): a trill record, or
    // a mordent or turn in the chord's articulation record. chordX is the chord's mapped position, accidental
    // the code of an 'acdl' that marks the ornament (0 for none).
    void ApplyOrnament(const CNiffReadChunk& ornament, int32_t accidental, CStemChunk* chord, int32_t chordX,
                       const CNiffScale& scale);
    // A slur node at a chord: with NumNodes it starts the slur of its id there, without it ends it there.
    void HandleSlur(const CNiffReadChunk& slur, CStemChunk* chord);
    // The accidental code of each queued ornament, in step with m_queuedOrnaments.
    std::vector<int32_t> m_queuedOrnamentAccidentals;
    // ---- end of the time-slice pass helpers ---------------------------------------------------------------
};
