// The workflows' view as the worker thread sees it: every call is handed to the window's own view on the GUI
// thread, in order; the prescribed waits sleep on the worker, end at once on a stop request and show how
// long they still run; the measurement log is written on the worker, before the step shows the value.
#pragma once

#include <functional>

#include "MeasurementLogFile.h"
#include "WorkflowView.h"

class CConsoleSink;
class CGuiCalls;
class CStepWorker;

class CWorkerView : public workflows::CWorkflowView {
public:
    // `showWait` gets the milliseconds left of a wait of at least kShownWaitMs and the wait's length (0, 0
    // when it has ended), on the GUI thread.
    CWorkerView(CGuiCalls& calls, workflows::CWorkflowView& window, CStepWorker& worker,
                workflows::CMeasurementLogFile& log, CConsoleSink& console,
                std::function<void(int left, int total)> showWait)
        : m_calls(calls), m_window(window), m_worker(worker), m_log(log), m_console(console),
          m_showWait(std::move(showWait)) {}

    // Shorter waits (field settling, presence pauses) pass without a countdown.
    static constexpr int kShownWaitMs = 1000;

    void ShowText(workflows::ViewField field, std::string_view text) override;
    void ShowIcon(workflows::ViewField field, workflows::TagIcon icon) override;
    void ShowProgress(int value, int range) override;
    void Repaint() override;
    bool Wait(int milliseconds) override;
    void ShowRfState(bool on) override;
    void KeepMeasurement(const workflows::MeasurementRecord& record) override;
    void ShowMeasurement(const workflows::MeasurementRecord& record) override;

private:
    CGuiCalls& m_calls;
    workflows::CWorkflowView& m_window;
    CStepWorker& m_worker;
    workflows::CMeasurementLogFile& m_log;
    CConsoleSink& m_console;
    std::function<void(int, int)> m_showWait;
};
