#include "ui/score/Quillora4View.h"

void CQuillora4View::AddPartCommands() {}
