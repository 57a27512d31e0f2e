#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CDocumentContext;
class CScore;
class CZudReader;
class CZudWriter;

// A whole score as a ZUD file: the header (magic "ZUD ", version), the score record 'scor' and, for each part
// in score order, the part record followed by the records of its grid (staves, barlines, systems with their
// measures and chunks). Containment is expressed by ids, so every record after the score record is one flat
// sequence that the record factory reads.
//
// Score record body: u16 part count and the part ids; title and composer (strings); default tempo (u16 beat
// unit, u8 dots, u16 rate); the instrument table (u16 count, u16 set, entries); the text styles (u32 count,
// styles); the document's two settings blocks; from 581 the document's palette state (a valid byte, then the
// record); the drum-track pattern list (u16 count, entries); from 513 the drum part id; below 576 the 25
// drum-kit notes of kit 5; from 528 32 pairs of u16 output volumes; from 525 the drum pan and volume (u32
// each); from 516 the recognised-layout flag (u8).
//
// Loading builds a new score and hands it over only when the whole file was read: a file that fails leaves
// nothing behind. Saving writes a temporary file beside the target and renames it over the target; a save
// that fails leaves the old file as it was.
class CScoreFile {
public:
    static constexpr uint32_t kMagic = 0x5A554420;          // "ZUD "
    static constexpr uint32_t kAlternateMagic = 0x524F5A55; // "ROZU", read like "ZUD "
    static constexpr uint16_t kFirstVersion = 512;
    static constexpr uint16_t kVersion = 585;
    // Version gates of the score record.
    static constexpr uint16_t kFirstVersionWithDrumPartId = 513;
    static constexpr uint16_t kFirstVersionWithLayoutFlag = 516;
    static constexpr uint16_t kFirstVersionWithDrumMix = 525;
    static constexpr uint16_t kFirstVersionWithVolumes = 528;
    static constexpr uint16_t kFirstVersionWithoutDrumKitNotes = 576;
    static constexpr uint16_t kFirstVersionWithToolStates = 581;
    static constexpr int kDrumKitNoteCount = 25;
    static constexpr int32_t kDefaultDrumPan = 64;
    static constexpr int32_t kDefaultDrumVolume = 100;

    // String-table ids of the messages.
    static constexpr uint32_t kMessageIncorrectVersion = 35;   // "Incorrect file version"
    static constexpr uint32_t kMessageFileCorrupted = 162;     // "File corrupted"
    static constexpr uint32_t kMessageNotScoreFile = 24910;    // wrong magic
    static constexpr uint32_t kMessageScoreTooLarge = 24912;   // a record past 65535 bytes
    static constexpr uint32_t kMessageCannotReadFile = 24903;  // the reader's own message
    static constexpr uint32_t kMessageCannotWriteFile = 24902; // the writer's own message
    static constexpr uint32_t kMessageLoadingFile = 24913;     // progress status while a file loads
    static constexpr uint32_t kMessageUnplacedSymbols = 24914; // symbols of an older file left out

    // The outcome of a load or a save: a message id (0 on success) and its text with the path filled in.
    struct SResult {
        bool ok = false;
        uint32_t messageId = 0;
        std::string message;
        // A file of the older layout was read and converted: the score differs from the file.
        bool converted = false;
        // Symbols of such a file that could not be placed, and the warning that says how many (empty when
        // none was lost).
        int unplacedSymbols = 0;
        std::string warning;
    };

    // ---- Saving
    // --------------------------------------------------------------------------------------------- Writes
    // the whole file into the writer: header, score record, every part (with selectedPartsOnly only the parts
    // in the selection, which the part count then counts). False when the stream failed (a record or a field
    // too long for the format).
    static bool SaveZud(CScore& score, CZudWriter& writer, bool selectedPartsOnly);
    // The score record's fields after the part ids.
    static void WriteBody(const CScore& score, CZudWriter& writer);
    // The document's save: the file is written through a temporary file and renamed over the path. A score
    // that cannot be stored ("The score is too large to be saved") or a failed write leave the file as it
    // was.
    static SResult SaveFile(CScore& score, const std::filesystem::path& path);

    // ---- Loading
    // -------------------------------------------------------------------------------------------- Reads the
    // header of the reader (whose bytes are loaded) and the whole score into the score, which must be freshly
    // constructed. On failure the score holds no part and the result names the message: a wrong magic, a
    // version above 585, or a damaged file. Versions below 512 are read by the older-version reader.
    static SResult LoadZud(CScore& score, CDocumentContext* document, CZudReader& reader);
    // The load of a file below version 512 (the reader past its header): the older-version reader builds
    // the objects, which are then linked and settled as for a current file, and clefs that repeat the clef
    // in force are removed. A damaged file fails with 162 "File corrupted" and leaves no object behind.
    static SResult LoadOlderZud(CScore& score, CZudReader& reader);
    // Reads the score record's fields after the part ids, with their version gates, field by field: the
    // record's length field is not used. A field past the end of the data sets the reader's overrun flag.
    static void ReadBody(CScore& score, CZudReader& reader);
    // The document's open: a new score for the document read from the file, or null with the message in
    // result.
    static std::unique_ptr<CScore> LoadFile(CDocumentContext* document, const std::filesystem::path& path,
                                            SResult& result);

    // The text of a message id (the path filled in where the text names it).
    static std::string MessageText(uint32_t messageId, const std::filesystem::path& path);
};
