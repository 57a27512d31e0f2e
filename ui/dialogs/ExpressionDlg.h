#pragma once

#include <string>

// SKELETON: the expression dialog (word lists from expressions.dat) comes with the dialogs slice.

// Runs the expression dialog starting with the text (empty for a new expression); true on OK (the text then
// holds the user's, UTF-8).
bool RunExpressionDialog(std::string& text);
