// A stand-in for the linear classifiers' examples, which live beside the cutter in their own library, so that
// the cutter's tests link on their own: it gives no examples.
#include "tools/classifiers/ExampleBoxes.h"

void AddLinearExamples(const SPageContext&, std::vector<SFeatureExample>&) {}
