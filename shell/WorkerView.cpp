#include "WorkerView.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "ConsoleSink.h"
#include "GuiCalls.h"
#include "StepWorker.h"

using namespace workflows;

void CWorkerView::ShowText(ViewField field, std::string_view text) {
    m_calls.Run([this, field, shown = std::string(text)] { m_window.ShowText(field, shown); });
}

void CWorkerView::ShowIcon(ViewField field, TagIcon icon) {
    m_calls.Run([this, field, icon] { m_window.ShowIcon(field, icon); });
}

void CWorkerView::ShowProgress(int value, int range) {
    m_calls.Run([this, value, range] { m_window.ShowProgress(value, range); });
}

void CWorkerView::Repaint() {
    m_calls.Run([this] { m_window.Repaint(); });
}

bool CWorkerView::Wait(int milliseconds) {
    if (milliseconds < kShownWaitMs) {
        return m_worker.Wait(std::chrono::milliseconds(milliseconds));
    }
    // Counted down in whole seconds, so the window shows what is left without a flood of calls.
    bool waited = true;
    for (int left = milliseconds; left > 0 && waited;) {
        m_calls.Post([this, left, milliseconds] { m_showWait(left, milliseconds); });
        const int slice = std::min(left, 1000 - (milliseconds - left) % 1000);
        waited = m_worker.Wait(std::chrono::milliseconds(slice));
        left -= slice;
    }
    m_calls.Post([this] { m_showWait(0, 0); });
    return waited;
}

void CWorkerView::ShowRfState(bool on) {
    m_calls.Run([this, on] { m_window.ShowRfState(on); });
}

void CWorkerView::KeepMeasurement(const MeasurementRecord& record) {
    if (!record.Succeeded()) {
        return; // a failed step keeps no row
    }
    // On the disk before the value shows, whatever becomes of the window.
    const CMeasurementLogFile::Outcome logged = m_log.Append(record);
    if (!logged.notice.empty()) {
        ShowText(ViewField::MonitorStatus, logged.notice);
        m_console.AddText(logged.notice + "\n");
        Repaint();
    }
}

void CWorkerView::ShowMeasurement(const MeasurementRecord& record) {
    if (record.Succeeded()) {
        m_calls.Run([this, record] { m_window.ShowMeasurement(record); });
    }
}
