#pragma once

#include <cstdint>

#include "ui/score/ScoreEditorView.h"

// A score view for editor tests without widgets: the score pane, not in print preview, no drawing context,
// no program settings, nothing playing, and every notice ignored. Tests derive from it and override what
// they watch.
class CQuietEditorView : public IScoreEditorView {
public:
    bool IsImagePane() const override { return false; }
    bool IsInPrintPreview() const override { return false; }
    IDrawContext* GetDirectDC() override { return nullptr; }
    void ReleaseDirectDC(IDrawContext*) override {}
    void ShowPointerPosition(int32_t, int32_t) override {}
    void UpdateAllViews() override {}
    IPropertiesOwner* GetProgramSettings() const override { return nullptr; }
    int32_t GetDocumentSettingInt(int32_t) const override { return 0; }
    bool IsMidiPlaying() const override { return false; }
    void ScrollView(int32_t, int32_t) override {}
};
