#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/LogFont.h"

// The faces the renderer's text pages are drawn with, as the drawing context makes fonts: a description's
// face name, weight and italic flag (each line sets the height).

struct SPageFace {
    std::string family; // "painter" for the score painter's faces; else the training font's family
    std::string name;   // the face as the report names it ("Times New Roman bold italic", "DejaVuSerif-Bold")
    tagLogFont font;    // face name, weight and italic flag; height 0
};

// Adds a font file to the application's fonts (once a process, however often it is asked) and answers the
// family names the font database gives it; none when Qt cannot load the file. Needs a GUI application.
std::vector<std::string> LoadApplicationFont(const std::filesystem::path& file);

// The faces the score painter draws lyrics and texts with: the faces of the score's standard text styles
// and of the painter's text-symbol rows ("Times New Roman" and "Arial"), each upright, italic, bold and bold
// italic.
std::vector<SPageFace> PainterTextFaces();

// The text classifier's training faces under fontRoot (DejaVu, Liberation and URW; the family it holds out
// is left out) that the drawing context reaches by family, weight and italic flag. Each face's file is
// added to the application's fonts, so that its family names are known. Files that are missing are named in
// missing; faces that no family name of theirs reaches by those three are named in unreachable. Needs a GUI
// application (Qt's font database).
std::vector<SPageFace> DebianTextFaces(const std::filesystem::path& fontRoot,
                                       std::vector<std::string>& missing,
                                       std::vector<std::string>& unreachable);
