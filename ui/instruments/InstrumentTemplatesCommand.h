#pragma once

class COperationTransaction;
class CScore;
class QWidget;

// The score's instrument templates edited by the user: the instrument templates dialog runs on a copy of
// the score's table and, on OK, the copy replaces the score's table as one undo step "Change score voices"
// (44091). Both the score document's command and the System Manager's button run it. True after OK.
bool EditScoreInstrumentTemplates(CScore& score, COperationTransaction& transaction, QWidget* parent);
