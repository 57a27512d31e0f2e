#pragma once

class QComboBox;

// Fills a drop-down list of the MIDI dialogs with the 128 keys from 127 down to 0: the drum names of the drum
// set with drums, else the note names ("C-5" for key 60); each entry's item data is its key. The list is
// emptied first and its first entry selected last.
void FillKeyComboBox(QComboBox& combo, bool drums, int drumSet);
