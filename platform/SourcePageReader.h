#pragma once

#include <cstdint>
#include <string>

#include "platform/MonoBitmap.h"

// What reading one page of a scanned image file gives the score: the file's number of pages, the page's
// horizontal resolution and the page as 1-bit ink.
struct SSourcePageRead {
    // The number of pages of the file; -1 when the file could not be opened as an image.
    int32_t pageCount = -1;
    // Dots per inch; 0 when the file does not say.
    double resolution = 0.0;
    CMonoBitmap page;
};

// Reads page pageIndex (0 for the first) of the image file at path into result; false when the file is no
// image the reader knows, the page does not exist or memory runs out. Must be safe to call from any thread.
using SourcePageReaderFn = bool (*)(const std::string& path, int32_t pageIndex, SSourcePageRead& result);

// The score's models are built without the image library; the program installs the library's page reader at
// start-up. Null (the default) reads no page. The setter returns the previous reader.
SourcePageReaderFn SetSourcePageReader(SourcePageReaderFn reader);
SourcePageReaderFn GetSourcePageReader();
