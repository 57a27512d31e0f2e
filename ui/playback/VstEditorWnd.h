#pragma once

#include <QWidget>
#include <atomic>
#include <functional>

#include "midi/playback/sampler/VstHost.h"

class QCloseEvent;

// The window in which a plug-in opens its own editor: a top-level tool window on the main window whose native
// handle the editor-open call receives. The close box only hides it and tells the listener; its owner (the
// player) destroys it. Calls from other threads (a plug-in resizing its editor from the render thread) are
// handed to the user-interface thread.
class CVstEditorWnd final : public QWidget, public IVstEditorWindow {
    Q_OBJECT
public:
    // An editor reporting no width or no height gets this size.
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 400;

    explicit CVstEditorWnd(QWidget* parent);
    ~CVstEditorWnd() override;

    void* GetNativeHandle() override { return m_handle; }
    // A width or height of 0 or less becomes the default size.
    void SetClientSize(int width, int height) override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override { return m_visible.load(); }
    int GetOuterWidth() const override { return m_outerWidth.load(); }
    void MoveTo(int left, int top) override;
    void SetListener(CVstWndListener* listener) override { m_listener = listener; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs the work at once on the user-interface thread, else queues it there.
    void OnGuiThread(std::function<void()> work);

    void* m_handle = nullptr;
    std::atomic<bool> m_visible{false};
    std::atomic<int> m_outerWidth{0};
    CVstWndListener* m_listener = nullptr;
};
