#pragma once

#include <span>
#include <string>
#include <string_view>

#include "recognition/classifiers/LearnedNet.h"

// The 21 nets of the classifier library. They share one topology and differ in their class lists (the
// system-wide symbol codes of their outputs, in output order; 171 is "none of the net's symbols"), in their
// names, which also name their weight tables (<name>.bin, resources/classifiers), and in those tables.
namespace sagacor {

// A run of consecutive class ids, both ends included.
struct ClassRange {
    int first;
    int last;
};

// A net whose classes are given as runs of ids, with its name and the weight table it was given.
class ClassListNet : public LearnedNet {
public:
    int GetOutputCount() const override;
    int GetClassId(int i) const override;
    // The table given with SetTable: 0 floats and null without one.
    int GetWeightCount() const override { return int(GetTable().size()); }
    const float* GetWeights() const override { return GetTable().empty() ? nullptr : GetTable().data(); }
    std::string GetFileName() const override;
    // The net's name ("wholeNotesOnLinesNet"), which also names its table file.
    std::string_view GetName() const { return m_name; }

protected:
    // loadNow asks for Load at once; the library passes false and loads every net later.
    ClassListNet(std::string_view name, std::span<const ClassRange> classes, bool loadNow);

private:
    std::string_view m_name;
    std::span<const ClassRange> m_classes;
};

// Floats in the weight table of a net of that many classes.
constexpr int NetTableFloats(int classCount) {
    return 132830 + 101 * classCount;
}

// Classes: printable characters: class id = character code - 31 (A-Z, a-z, 0-9, then punctuation).
class AllNet final : public ClassListNet {
public:
    explicit AllNet(bool loadNow);
};

// Classes: a dot (15) or none.
class DotNet final : public ClassListNet {
public:
    explicit DotNet(bool loadNow);
};

// Classes: number of flags = class id - 201.
class FlagNet final : public ClassListNet {
public:
    explicit FlagNet(bool loadNow);
};

// Classes: rests, accidentals, pedal marks and other symbols.
class MusicalSymbolsNet final : public ClassListNet {
public:
    explicit MusicalSymbolsNet(bool loadNow);
};

// Classes: two note-head classes.
class NoteheadsNet final : public ClassListNet {
public:
    explicit NoteheadsNet(bool loadNow);
};

// Classes: digits 0-9 (character code - 31).
class NetDigits final : public ClassListNet {
public:
    explicit NetDigits(bool loadNow);
};

// Classes: time-signature number = class id - 171 (2-9 and 12).
class TimeSignNumbersNet final : public ClassListNet {
public:
    explicit TimeSignNumbersNet(bool loadNow);
};

// Classes: a trill mark or none.
class TrillNet final : public ClassListNet {
public:
    explicit TrillNet(bool loadNow);
};

// Classes: rest shapes.
class RestsNet final : public ClassListNet {
public:
    explicit RestsNet(bool loadNow);
};

// Classes: common time (125) or cut time (126).
class SemicircleTimeSignNet final : public ClassListNet {
public:
    explicit SemicircleTimeSignNet(bool loadNow);
};

// Classes: a short tie bending one way (207) or the other (208).
class ShortTieNet final : public ClassListNet {
public:
    explicit ShortTieNet(bool loadNow);
};

// Classes: a measure-repeat mark or none.
class SimileMarkNet final : public ClassListNet {
public:
    explicit SimileMarkNet(bool loadNow);
};

// Classes: digits 1-5 (character code - 31).
class SingleDigitsNet final : public ClassListNet {
public:
    explicit SingleDigitsNet(bool loadNow);
};

// Classes: two solid note-head classes.
class SolidNoteheadsNet final : public ClassListNet {
public:
    explicit SolidNoteheadsNet(bool loadNow);
};

// Classes: a stem-middle pattern or none.
class StemMiddlesNet final : public ClassListNet {
public:
    explicit StemMiddlesNet(bool loadNow);
};

// Classes: a note head on a line beside a stem or none.
class StemNotesLinesNet final : public ClassListNet {
public:
    explicit StemNotesLinesNet(bool loadNow);
};

// Classes: a note head in a space beside a stem or none.
class StemNotesSpacesNet final : public ClassListNet {
public:
    explicit StemNotesSpacesNet(bool loadNow);
};

// Classes: pedal-down mark (158), release star (159).
class PedalsNet final : public ClassListNet {
public:
    explicit PedalsNet(bool loadNow);
};

// Classes: a whole note on a line or none.
class WholeNotesOnLineNet final : public ClassListNet {
public:
    explicit WholeNotesOnLineNet(bool loadNow);
};

// Classes: a whole note in a space or none.
class WholeNotesOnSpaceNet final : public ClassListNet {
public:
    explicit WholeNotesOnSpaceNet(bool loadNow);
};

// Classes: a whole note or none.
class WholeNotesNet final : public ClassListNet {
public:
    explicit WholeNotesNet(bool loadNow);
};

} // namespace sagacor
