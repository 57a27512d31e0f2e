// Stand-ins for the box makers that live beside the cutter in their own sources (the note nets' boxes and
// the linear classifiers' examples), so that the cutter's tests link on their own: they give no boxes.
#include "tools/classifiers/ExampleBoxes.h"

int NoteNetClassOf(int, const STruthSymbol&) {
    return 0;
}

void AddNoteNetBoxes(const SPageContext&, std::vector<SExampleBox>&) {}

void AddLinearExamples(const SPageContext&, std::vector<SFeatureExample>&) {}
