// The text-line finder over random 1-bit rectangles whose set bits are ink, and the text recogniser's run
// over the same rectangles as a page in the recognisers' normal form (set bits are paper).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/TextLineInput.h"
#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/TextLineFinder.h"
#include "recognition/classifiers/TextRecognizer.h"

namespace {

// The page record of an input: its pixels, set bits as ink.
PageImage* PageOf(const TTextLineInput& input) {
    PageImage* page = NewBilevelImage(input.height, input.width);
    if (!page)
        return nullptr;
    for (int y = 0; y < input.height; ++y) {
        uint8_t* row = GetImageRow(page, y);
        for (int x = 0; x < input.width; ++x)
            if (input.GetPixel(x, y))
                row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
    }
    return page;
}

// Finds the text lines of the whole page, then reads its text with the recogniser.
void ReadText(PageImage* page) {
    CTextLineFinder finder;
    finder.SetImage(std::make_unique<CImage>(page));
    finder.Run();

    InvertImage(page);
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(page, &width, &height);
    CTextRecognizer recognizer(nullptr, 0);
    recognizer.Run(page, 0, 0, width, height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTextLineInput input;
    if (!DecodeTextLineInput(data, size, input))
        return 0;
    PageImage* page = PageOf(input);
    if (!page)
        return 0;
    ReadText(page);
    FreeImage(page);
    return 0;
}
