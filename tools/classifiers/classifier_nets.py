"""The 21 classifier nets as the program builds them: their order, table names, classes and topology.

The order is the classifier library's member order (the net byte of examples.bin); the table name is the
file name of the net's weight table without ".bin"; the classes are the class ids of the outputs in output
order. recognition/classifiers/SagacorNets.cpp holds the same lists (a test compares them).
"""

from dataclasses import dataclass

NONE_CLASS = 171  # "none of the net's symbols", in every net that has it
OTHER_INK_CLASS = -1  # an example whose every output is trained towards -1

PICTURE_SIDE = 29
# The topology every net shares: two convolution layers of 5 x 5 kernels with stride 2, then two dense
# layers. Layer 1: 6 maps of 13 x 13 over the picture; layer 2: 50 maps of 5 x 5 over all 6 maps;
# layer 3: 100 neurons over the 1250 layer-2 outputs; layer 4: one neuron per class.
KERNEL = 5
STRIDE = 2
LAYER1_MAPS = 6
LAYER2_MAPS = 50
LAYER3_NEURONS = 100


def table_float_count(class_count):
    """Floats in the weight table of a net with that many classes."""
    return 132830 + 101 * class_count


def _ranges(*runs):
    classes = []
    for first, last in runs:
        classes.extend(range(first, last + 1))
    return tuple(classes)


@dataclass(frozen=True)
class Net:
    index: int  # in the library's member order
    name: str  # the class name in the program ("WholeNotesOnLineNet")
    table: str  # the name of its table file, without ".bin" ("wholeNotesOnLinesNet")
    classes: tuple  # class ids in output order
    # Classes whose answer some caller acts on; the others (and "none") are dropped by every caller.
    read_classes: frozenset = None

    @property
    def output_count(self):
        return len(self.classes)

    @property
    def has_none(self):
        return NONE_CLASS in self.classes

    def acted_on(self, class_id):
        """Whether a caller acts on an answer of this class."""
        if self.read_classes is not None:
            return class_id in self.read_classes
        return class_id != NONE_CLASS


# The classifier pass acts on rests (112 to 119), accidentals (120 to 124) and the pedal marks (158, 159) of
# the musical-symbols net; the key-signature recognisers read 120 to 122 of it. Its other classes have no
# caller.
_MUSICAL_SYMBOLS_READ = frozenset(list(range(112, 125)) + [158, 159])

NETS = (
    Net(0, "AllNet", "all", _ranges((34, 59), (66, 91), (17, 26), (2, 7), (13, 13), (9, 12), (14, 16), (27, 33),
                                    (60, 65), (92, 95))),
    Net(1, "DotNet", "dotNet", _ranges((15, 15), (171, 171))),
    Net(2, "FlagNet", "flagNet", _ranges((202, 206), (171, 171))),
    Net(3, "MusicalSymbolsNet", "musicalSymbolsNet", _ranges((96, 112), (114, 166)), _MUSICAL_SYMBOLS_READ),
    Net(4, "NoteheadsNet", "noteheadsNet", _ranges((169, 170), (171, 171))),
    Net(5, "NetDigits", "digitRecognitionNet", _ranges((17, 26))),
    Net(6, "TimeSignNumbersNet", "timeSignNumbersNet", _ranges((173, 180), (183, 183), (171, 171))),
    Net(7, "TrillNet", "TrillNet", _ranges((201, 201), (171, 171))),
    Net(8, "RestsNet", "restsNet", _ranges((114, 117), (194, 195), (197, 200), (171, 171))),
    Net(9, "SemicircleTimeSignNet", "semicircleTimeSignNet", _ranges((125, 126), (171, 171))),
    Net(10, "ShortTieNet", "shortTieNet", _ranges((207, 208), (171, 171))),
    Net(11, "SimileMarkNet", "SimileMarkNet", _ranges((193, 193), (171, 171))),
    Net(12, "SingleDigitsNet", "SingleDigitsNet", _ranges((18, 22), (171, 171))),
    Net(13, "SolidNoteheadsNet", "solidNoteheadsNet", _ranges((169, 170), (171, 171))),
    Net(14, "StemMiddlesNet", "stemMiddlesNet", _ranges((191, 191), (171, 171))),
    Net(15, "StemNotesLinesNet", "stemNotesLinesNet", _ranges((169, 169), (171, 171))),
    Net(16, "StemNotesSpacesNet", "stemNotesSpacesNet", _ranges((169, 169), (171, 171))),
    Net(17, "PedalsNet", "pedalsNet", _ranges((158, 159), (171, 171))),
    Net(18, "WholeNotesOnLineNet", "wholeNotesOnLinesNet", _ranges((97, 97), (171, 171))),
    Net(19, "WholeNotesOnSpaceNet", "wholeNotesOnSpacesNet", _ranges((97, 97), (171, 171))),
    Net(20, "WholeNotesNet", "wholeNotesNet", _ranges((97, 97), (171, 171))),
)

SOURCES = ("LilyPond clean", "LilyPond degraded", "MuseScore clean", "MuseScore degraded", "renderer clean",
           "renderer degraded")
SOURCE_LABELS = ("LP c", "LP d", "MS c", "MS d", "R c", "R d")  # column heads
SOURCE_KEYS = ("lilypond-clean", "lilypond-degraded", "musescore-clean", "musescore-degraded", "renderer-clean",
               "renderer-degraded")

# Short names of the symbol classes the nets are trained on, for reports and mosaics.
_SYMBOL_NAMES = {
    15: "dot", 97: "whole note", 112: "whole/half rest", 114: "quarter rest", 115: "8th rest", 116: "16th rest",
    117: "32nd rest", 118: "64th rest", 119: "128th rest", 120: "sharp", 121: "flat", 122: "natural",
    123: "double flat", 124: "double sharp", 125: "common time", 126: "cut time", 158: "Ped.", 159: "release *",
    169: "outline head", 170: "solid head", 171: "none", 191: "stem middle", 193: "simile",
    194: "whole/half block", 197: "quarter rest top", 198: "quarter rest bottom", 201: "trill", 207: "tie below",
    208: "tie above", -1: "other ink",
}


def net_by_table(table):
    for net in NETS:
        if net.table == table:
            return net
    return None


def class_name(net, class_id):
    """A short readable name of a class of the net: the character for character nets' codes, the symbol's
    name, or the class id."""
    if class_id in _SYMBOL_NAMES and not (net.name in ("AllNet", "NetDigits", "SingleDigitsNet")
                                          and class_id != NONE_CLASS):
        return _SYMBOL_NAMES[class_id]
    if net.name in ("AllNet", "NetDigits", "SingleDigitsNet") and 2 <= class_id <= 95:
        return chr(class_id + 31)
    if net.name == "FlagNet" and 202 <= class_id <= 206:
        return f"{class_id - 201} flag" + ("s" if class_id > 202 else "")
    if net.name == "TimeSignNumbersNet" and 173 <= class_id <= 183:
        return f"time {class_id - 171}"
    return str(class_id)
