#pragma once

#include <cstdint>
#include <filesystem>

// PDF pages as page images: the conversion of a PDF file into a multi-page TIFF file beside it, which every
// PDF path of the program opens afterwards. Pages are drawn by poppler at 350 dpi as 8-bit grey and written
// as LZW pages. No user interface here: the prompt and the progress window live with the image document.

// Resolution of the pages a conversion writes.
constexpr int32_t kPdfRenderDpi = 350;

// The TIFF path a PDF is converted to: the PDF path with everything after its last "." replaced by
// lower-case "tif" (a path without a "." gets ".tif" appended).
std::filesystem::path PdfOutputPath(const std::filesystem::path& pdfPath);

// True when the extension of path is "pdf" in any case.
bool IsPdfPath(const std::filesystem::path& path);

// True when path is a regular file that can be opened for reading (opened and closed at once).
bool FileExistsForReading(const std::filesystem::path& path);

// Draws every page of the PDF at kPdfRenderDpi as 8-bit grey and writes them, one page per PDF page, as an
// LZW TIFF at tiffPath. The TIFF is written to a temporary file in the target's folder and renamed over the
// target only after every page was written; on any failure (a file that is no PDF, an encrypted or empty
// document, a page that cannot be drawn or is too large, a folder that cannot be written) nothing is left at
// tiffPath that was not there before and the result is false.
bool RenderPdfToTiff(const std::filesystem::path& pdfPath, const std::filesystem::path& tiffPath);
