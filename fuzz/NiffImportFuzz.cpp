// The NIFF reader and importer over arbitrary bytes: the bytes are opened as a file image and every page,
// system, staff and object of what loads is walked with the reads the importer makes (placements, tags,
// string offsets, texts of the setup section); then the same bytes, as a file, are imported into an empty
// score as the score's import command does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/niff/import/NiffImport.h"
#include "exchange/niff/import/NiffRead.h"
#include "fuzz/FuzzDocument.h"
#include "fuzz/FuzzFile.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"

namespace {

uint32_t WalkSetup(const CNiffRead& reader) {
    uint32_t sum = 0;
    for (int i = 0; i < reader.GetPartCount(); ++i) {
        const CNiffReadChunk part = reader.GetPart(i);
        const int width = reader.GetStringOffsetWidth(part.GetId());
        sum += uint32_t(reader.GetString(reader.GetStringOffset(part, 2)).size());
        sum += uint32_t(reader.GetString(reader.GetStringOffset(part, 2 + size_t(width))).size());
        sum += uint32_t(reader.FindTag(part, CNiffRead::TagLyricVOff).GetShort(1));
    }
    for (int i = 0; i < reader.GetFontCount(); ++i)
        sum += uint32_t(reader.GetString(reader.GetStringOffset(reader.GetFont(i), 0)).size());
    const CNiffReadChunk info = reader.GetInfoList();
    for (CNiffReadChunk chunk = reader.FirstChild(info); chunk; chunk = reader.NextChild(info, chunk))
        sum += uint32_t(CNiffRead::GetChunkText(chunk).size());
    return sum;
}

uint32_t WalkData(CNiffRead& reader) {
    uint32_t sum = 0;
    const int c = reader.OpenCursor();
    while (reader.SeekPage(c, -2) >= 0) {
        sum += uint32_t(reader.GetPageSize(c).width);
        reader.SeekSystem(c, -4);
        while (reader.SeekSystem(c, -2) >= 0) {
            sum += uint32_t(reader.GetSystemRect(c).right);
            reader.SeekStaff(c, -4);
            while (reader.SeekStaff(c, -2) >= 0) {
                sum += uint32_t(reader.GetStaffRect(c).bottom) + uint32_t(reader.GetStaffId(c));
                for (CNiffReadChunk object = reader.NextObject(c, 1); object;
                     object = reader.NextObject(c, 1)) {
                    int16_t horizontal = 0;
                    int16_t vertical = 0;
                    if (reader.GetObjectPlacement(c, horizontal, vertical))
                        sum += uint32_t(horizontal + vertical);
                    sum += uint32_t(reader.FindObjectTag(c, CNiffRead::TagID).GetShort(0));
                    sum += uint32_t(reader.FindObjectTag(c, CNiffRead::TagTupletDes).GetShort(8));
                    sum += uint32_t(object.GetKind()) + object.GetByte(0);
                    sum += uint32_t(reader.GetString(reader.GetStringOffset(object, 0)).size());
                }
            }
        }
    }
    reader.CloseCursor(c);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CNiffRead reader;
    if (!reader.OpenImage(std::vector<uint8_t>(data, data + size), "fuzz.nif"))
        return 0;
    const uint32_t sum = WalkSetup(reader) + WalkData(reader);
    // Kept, so that the walk is not optimised away.
    static volatile uint32_t sink;
    sink = sum;
    (void)sink;

    if (!WriteFuzzScratch(data, size))
        return 0;
    // Declared in this order so that the importer finishes the score before the transaction and the score go.
    CFuzzDocument document;
    CScore score;
    score.SetDocument(&document);
    COperationTransaction transaction(&document, nullptr, &document.counter);
    CNiffImport importer(&score);
    importer.Import(&transaction, FuzzScratchPath().string());
    return 0;
}
