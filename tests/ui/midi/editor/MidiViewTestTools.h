#pragma once

// What the MIDI view tests share: a document holding a MIDI sequence (without a score) whose MIDI updates
// reach every view on it, a small view with one row per track of its part and one bar per note, and helpers
// to size, paint and photograph a view.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Document.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/qt/QtDrawContext.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"
#include "ui/midi/MidiMeasureRect.h"
#include "ui/midi/MidiViewBase.h"

// A MIDI document of its own: a sequence, an id counter and a broadcast to every MIDI view on it.
class CMidiViewTestDocument : public CDocument, public CDocumentContext {
public:
    CMidiViewTestDocument() { midi.SetDocument(this); }
    ~CMidiViewTestDocument() override {
        while (midi.GetPartCount() > 0)
            midi.RemovePart(midi.GetPart(0)).reset();
    }
    CMidi* GetMidi() override { return &midi; }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    void UpdateMidiViews(int32_t hint, CMidiHint* data) override {
        hints.push_back(hint);
        for (CView* view : std::vector<CView*>(GetViews()))
            if (auto* midiView = dynamic_cast<CMidiView*>(view))
                midiView->OnMidiUpdate(nullptr, hint, data);
    }

    // A part with the conductor track and further tracks, and systems of the given bar counts in 4/4.
    CMidiPart* AddPart(int trackCount, const std::vector<int>& barsPerSystem) {
        CMidiPart* part = midi.NewPart(midi.GetPartCount());
        for (int i = 1; i < trackCount; ++i)
            part->AppendTrack(std::make_unique<CMidiTrack>(midi.NewObjectId(), part));
        for (int bars : barsPerSystem)
            part->AppendSystem(true)->SetMeasureCount(bars);
        return part;
    }
    // A note at an absolute tick in the track's measure of the system that holds it.
    CMidiNote* AddNote(CMidiPart* part, int track, int32_t tick, int32_t length, int32_t key = 60) {
        CMidiSystem* system = part->FindSystemAt(tick, false);
        CMidiMeasure* measure = system->GetMeasure(track);
        auto note =
            std::make_unique<CMidiNote>(midi.NewObjectId(), key, 80, tick - system->GetStartTick(), length);
        CMidiNote* added = note.get();
        EXPECT_TRUE(measure->AddEvent(std::move(note)));
        return added;
    }

    ObjectIdCounter counter{0};
    CMidi midi;
    std::vector<int32_t> hints;
};

// One row per track of the part, 100 row units high; every event of a row's measure that starts inside a
// cell's bar is a bar from its start to its end, 20 units inside the row.
class CTestMidiView : public CMidiViewBase {
public:
    int32_t GetRowEnd() const override { return m_part != nullptr ? m_part->GetTrackCount() : 0; }
    int32_t GetDefaultRowHeight() const override { return 100; }
    int32_t GetRowHeight(int32_t /*row*/) const override { return 100; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* system, int32_t row) const override {
        return system->GetMeasure(row);
    }
    void FillMeasureRect(CMidiMeasureRect* cell, CMidiMeasure* measure, int32_t /*row*/) override {
        ++filled;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            if (note == nullptr)
                continue;
            const int32_t start = note->GetTime();
            if (start < cell->left || start >= cell->right)
                continue;
            cell->AddRect(std::make_unique<CMidiRect>(note, start - cell->left, 20,
                                                      start - cell->left + note->GetDuration(), 80));
        }
    }
    void DrawRowHeader(IDrawContext& dc, int32_t top, int32_t bottom, int32_t row) override {
        headers.push_back({top, bottom, row});
        dc.TextOut(4, top + 2, Utf8ToCodePoints("Track " + std::to_string(row)));
    }

    using CMidiViewBase::AutoScrollStep;
    using CMidiViewBase::OnHScroll;
    using CMidiViewBase::OnLButtonDown;
    using CMidiViewBase::OnLButtonUp;
    using CMidiViewBase::OnRButtonUp;
    using CMidiViewBase::OnRedo;
    using CMidiViewBase::OnSetCursor;
    using CMidiViewBase::OnUndo;
    using CMidiViewBase::timerEvent;

    int filled = 0;
    struct SHeader {
        int32_t top, bottom, row;
    };
    std::vector<SHeader> headers;
};

// Sizes the view (scroll bars included) and shows it offscreen.
inline void ShowView(CMidiViewBase& view, int width, int height) {
    view.resize(width, height);
    view.show();
    QApplication::processEvents();
}

// The view painted into an image of its client size as a paint does.
inline QImage PaintView(CMidiViewBase& view) {
    QImage image(view.GetClientWidth(), view.GetClientHeight(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CQtDrawContext dc(painter, false);
    view.Paint(dc);
    painter.end();
    return image;
}

inline std::string SavePicture(const QImage& image, const char* name) {
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    std::printf("%s\n", path.c_str());
    return path;
}
