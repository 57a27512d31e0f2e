#pragma once

#include <cstdint>
#include <memory>

#include "score/model/PasteAssociationsMap.h"
#include "score/model/PasteOptions.h"

class CMeasure;
class COperationTransaction;
class CPart;
class CQuillora4Doc;
class CScore;
class CSystemManager;
class IPropertiesOwner;
struct SPartCopyRequest;

// The score clipboard of the whole program. Copying clones the selected content of one part through the ZUD
// record stream into a private clipboard score and trims the clone to the selected range; pasting clones the
// clipboard part into a target part, as whole measures at a barline or as content laid into the measures from
// a position on. While a paste runs, the association map records which new object each clipboard object
// became, so that ties, beams, slurs and tuplets re-attach to the copies.
class CPasteManager {
public:
    // Undo label "Paste".
    static constexpr uint32_t kLabelPaste = 44093;
    // Preference 80: "Show paste options dialog before pasting".
    static constexpr int32_t kPreferenceShowDialog = 80;
    // The message of a paste refused because the score would need more than 256 voices.
    static constexpr uint32_t kMessageTooManyVoices = 61960;

    // Asks the paste options before a measure paste: true for OK. Unset, the paste options dialog runs.
    using OptionsQuestion = bool (*)(CPasteManager& manager, void* context);

    CPasteManager();
    ~CPasteManager();
    CPasteManager(const CPasteManager&) = delete;
    CPasteManager& operator=(const CPasteManager&) = delete;

    // The number of the score's parts that hold a selection.
    static int32_t CountPartsWithSelection(CScore& score);
    // Copies the part's selected content; a trimmed result without staff or column clears the clipboard.
    void Copy(CPart& part, bool trimEdgeSystems, bool dropEmptyStaves);
    // As Copy, keeping only the staff of the given index.
    void CopyStaff(CPart& part, bool trimEdgeSystems, int32_t staffIndex);
    // Pastes the clipboard's measures into the grid at the column index (insert, merge or replace as the
    // options say). False when nothing was pasted (empty clipboard, the options dialog cancelled, or a voice
    // merge that would need more than 256 voices, which is refused with a message).
    bool PasteMeasures(CSystemManager& destination, int32_t columnIndex, COperationTransaction* transaction,
                       bool replace);
    // Pastes the clipboard's content into the measure from the position (0..0x8000) on; false when nothing
    // was pasted.
    bool PasteAtPosition(CMeasure& destination, int32_t position, COperationTransaction* transaction,
                         bool replace);
    // Empties the clipboard.
    void Clear();
    // The message (a string-table id) of the last paste that was refused, 0 when it was not refused.
    uint32_t GetRefusalMessage() const { return m_refusal; }
    bool IsEmpty() const { return m_clipboardPart == nullptr; }

    void SetShowDialog(bool show) { m_showDialog = show; }
    bool GetShowDialog() const { return m_showDialog; }
    tagPasteOptions& GetOptions() { return m_options; }
    CPasteAssociationsMap& GetAssociations() { return m_associations; }
    CPart* GetClipboardPart() const { return m_clipboardPart; }
    CScore* GetClipboardScore() const { return m_clipboardScore; }

    // Where preference 80 ("Show paste options dialog before pasting") is read; null: the application's.
    void SetProgramSettings(IPropertiesOwner* settings) { m_settings = settings; }
    // Replaces the paste options dialog (tests answer it by script).
    void SetOptionsQuestion(OptionsQuestion question, void* context) {
        m_question = question;
        m_questionContext = context;
    }

private:
    // Copies the part's selection as the request says into the clipboard score (made on first use); the
    // clipboard is emptied when nothing could be copied.
    void CopyWithRequest(CPart& part, const SPartCopyRequest& request);
    // Asks the options before a measure paste (dialog, or the test's question); true to paste.
    bool AskOptions();
    // Merges the clipboard's text styles into the destination score's and fills the options' map; the
    // destination's style count before the merge.
    int MergeTextStyles(CScore& destination, COperationTransaction* transaction);
    // Keeps, of the voices and text styles the merges appended, those the pasted content uses, renumbered
    // after the destination's own; the staves and texts of the grid follow the new indices.
    void CompactVoices(CScore& destination, CSystemManager& grid, COperationTransaction* transaction,
                       int before, int after);
    void CompactTextStyles(CScore& destination, CSystemManager& grid, COperationTransaction* transaction,
                           int before, int after);

    CPasteAssociationsMap m_associations;
    bool m_showDialog = true;
    tagPasteOptions m_options;
    std::unique_ptr<CQuillora4Doc> m_clipboardDocument;
    CScore* m_clipboardScore = nullptr;
    CPart* m_clipboardPart = nullptr;
    IPropertiesOwner* m_settings = nullptr;
    OptionsQuestion m_question = nullptr;
    void* m_questionContext = nullptr;
    uint32_t m_refusal = 0;
};
