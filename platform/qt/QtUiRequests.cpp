/*
 * Runs requests of other threads on the user-interface thread, and shows message boxes and file
 * choosers. Run queues a worker's request on m_context's thread and blocks until its value comes
 * back, without a time limit, so that thread must keep handling events and must not wait for the
 * worker meanwhile. The file choosers go through RunDialogRequest and hand the path back in a
 * captured local; an empty path, not the request's return value, tells of a cancel.
 */
#include "platform/qt/QtUiRequests.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <future>

// The QObject belongs to the thread that runs this constructor, and both IsUiThread and the queued
// calls in Run take that thread as the user-interface thread.
CQtUiRequestDispatcher::CQtUiRequestDispatcher() : m_context(new QObject) {}

CQtUiRequestDispatcher::~CQtUiRequestDispatcher() = default;

bool CQtUiRequestDispatcher::IsUiThread() const {
    return QThread::currentThread() == m_context->thread();
}

int CQtUiRequestDispatcher::Run(const UiRequest& request) {
    // Queuing here would deadlock: this thread would wait for an event that it alone can deliver.
    if (IsUiThread()) {
        try {
            return request();
        } catch (...) {
            return kUiRequestFailed;
        }
    }
    // Each request has its own answer slot, so concurrent requests never see each other's answers.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    QMetaObject::invokeMethod(
        m_context.get(),
        [answer, request] {
            int value = kUiRequestFailed;
            // An exception must not travel through Qt's event loop, and without a set_value the
            // waiting caller would never wake.
            try {
                value = request();
            } catch (...) {
                value = kUiRequestFailed;
            }
            answer->set_value(value);
        },
        Qt::QueuedConnection);
    return result.get();
}

void CQtUiRequestDispatcher::ProcessPendingEvents() {
    // User input stays queued for a later turn, so a click cannot start new work in the middle of
    // the caller's.
    if (IsUiThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int CQtMessageBoxPresenter::Show(const std::string& text, const std::string& caption, uint32_t style) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (style & MessageBoxStyle::IconMask) {
    case MessageBoxStyle::IconHand:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageBoxStyle::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageBoxStyle::IconExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageBoxStyle::IconAsterisk:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const int defaultButton = (style & MessageBoxStyle::DefaultButton3)   ? 3
                              : (style & MessageBoxStyle::DefaultButton2) ? 2
                                                                          : 1;
    QPushButton* buttons[3] = {};
    for (int i = 1; i <= 3; ++i) {
        // Result 0 means the style has no button at this position. Its slot stays null and the
        // others keep their own index, so defaultButton still names the right position.
        const int result = GetMessageBoxButtonResult(style, i);
        if (result == 0)
            continue;
        const QMessageBox::ButtonRole role =
            result == MessageBoxResult::Cancel || result == MessageBoxResult::No ? QMessageBox::RejectRole
                                                                                 : QMessageBox::AcceptRole;
        buttons[i - 1] = box.addButton(QString::fromStdString(GetMessageBoxButtonLabel(style, i)), role);
        // The result travels on the button itself, so the Esc search and the final answer need no
        // mapping from label or position back to a code.
        buttons[i - 1]->setProperty("quilloraResult", result);
    }
    if (buttons[defaultButton - 1] != nullptr)
        box.setDefaultButton(buttons[defaultButton - 1]);
    // Esc answers Cancel where the set has it, otherwise the box's only button.
    for (QPushButton* button : buttons)
        if (button != nullptr && button->property("quilloraResult").toInt() == MessageBoxResult::Cancel)
            box.setEscapeButton(button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr)
        return GetMessageBoxDefaultResult(style);
    return clicked->property("quilloraResult").toInt();
}

std::string AskSaveFilePath(const std::string& proposed, const std::string& filter,
                            const std::string& extension) {
    std::string chosen;
    RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::SaveFileChooser;
            question.path = proposed;
            question.filters = {filter};
            const SUiAnswer answer = answerer->Answer(question);
            if (answer.button == 1)
                chosen = answer.path;
            return 0;
        }
        chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(proposed),
                                              QString::fromStdString(filter))
                     .toStdString();
        return 0;
    });
    // This applies to scripted answers too. With extension "txt", "report" becomes "report.txt",
    // "report.v2" keeps its name, and ".profile" becomes ".profile.txt", since a leading dot
    // starts no extension.
    if (!chosen.empty() && std::filesystem::path(chosen).extension().empty())
        chosen += "." + extension;
    return chosen;
}

std::string AskOpenFilePath(QWidget* parent, const std::string& start,
                            const std::vector<std::string>& filters) {
    std::string chosen;
    RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::OpenFileChooser;
            question.path = start;
            question.filters = filters;
            const SUiAnswer answer = answerer->Answer(question);
            // The first entry of paths wins over path; with any other button chosen stays empty.
            if (answer.button == MessageBoxResult::Ok)
                chosen = !answer.paths.empty() ? answer.paths.front() : answer.path;
            return 0;
        }
        QString filter;
        // Qt separates filters with two semicolons: "A (*.a)" and "B (*.b)" join to "A (*.a);;B
        // (*.b)".
        for (const std::string& text : filters)
            filter += (filter.isEmpty() ? "" : ";;") + QString::fromStdString(text);
        chosen = QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(start), filter)
                     .toStdString();
        return 0;
    });
    return chosen;
}
