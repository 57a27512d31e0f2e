// quillora-engraved-copy PAGE.tif clean|skewed|noisy OUT.tif
//
// Writes the clean, skewed or noisy copy of a page that the engraved-page tests recognise (EngravedPages.h)
// as a Group 4 TIFF with ink as set bits, so the quality scorer's fixture check recognises the very same
// copies through the recognition command. Exit status 0, or 2 with a message.
#include <iostream>
#include <string>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "tests/recognition/EngravedPages.h"

int main(int argc, char** argv) {
    engraved::ECopy copy = engraved::ECopy::Clean;
    if (argc != 4 || !engraved::CopyFromName(argv[2], copy)) {
        std::cerr << "usage: quillora-engraved-copy PAGE.tif clean|skewed|noisy OUT.tif\n";
        return 2;
    }
    engraved::TPageImagePtr page = engraved::LoadPageCopy(argv[1], copy);
    if (page == nullptr) {
        std::cerr << "quillora-engraved-copy: cannot read " << argv[1] << "\n";
        return 2;
    }
    Invert(page.get()); // back to ink as set bits, as the page file holds it
    if (SaveImage(argv[3], page.get(), kSaveTiffGroup4, ETiffDateTag::kOmit) != 0) {
        std::cerr << "quillora-engraved-copy: cannot write " << argv[3] << "\n";
        return 2;
    }
    return 0;
}
