#include <memory>

#include "score/layout/LineLayoutSnapshot.h"
#include "score/structure/Part.h"
#include "score/undo/OpPartPageTemplates.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Two sets are the same page set-up whatever point pagination last reached in them.
bool SamePageSetup(CPageTemplateSet a, CPageTemplateSet b) {
    a.ResetCounter();
    b.ResetCounter();
    return a == b;
}

} // namespace

bool CPart::SetPageTemplates(COperationTransaction* transaction, const CPageTemplateSet& set,
                             bool keepLineBreaks, CProgressDlg* progress) {
    if (SamePageSetup(set, m_pageTemplates))
        return false;
    // Re-applying the kept line breaks is the long part: the progress follows it line by line.
    CLineLayoutSnapshot snapshot(this, progress);
    if (keepLineBreaks)
        snapshot.Capture(true);
    if (IsRecording(transaction)) {
        if (!transaction->Add(std::make_unique<COpPartPageTemplates>(this, set)))
            return false;
    } else {
        m_pageTemplates = set;
    }
    if (keepLineBreaks)
        snapshot.Apply(transaction);
    return true;
}
