// A workflow view for tests: it keeps every text each field showed and every record, in order, and waits
// for real, as the window does.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WorkflowView.h"

class RecordingView : public workflows::CWorkflowView {
public:
    void ShowText(workflows::ViewField field, std::string_view text) override {
        shown[field].emplace_back(text);
        if (field == workflows::ViewField::Temperature || field == workflows::ViewField::MeasurementTime) {
            events.push_back("shown " + std::string(text));
        }
    }
    void ShowIcon(workflows::ViewField field, workflows::TagIcon icon) override { icons[field] = icon; }
    void ShowProgress(int value, int range) override { progress = {value, range}; }
    void Repaint() override {}
    bool Wait(int milliseconds) override {
        if (onWait) {
            onWait(milliseconds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    }
    void ShowRfState(bool on) override { rfStates.push_back(on); }
    void KeepMeasurement(const workflows::MeasurementRecord& record) override {
        kept.push_back(record);
        events.push_back("kept");
    }
    void ShowMeasurement(const workflows::MeasurementRecord& record) override { records.push_back(record); }

    std::string Last(workflows::ViewField field) const {
        const auto it = shown.find(field);
        return it == shown.end() || it->second.empty() ? "" : it->second.back();
    }

    std::map<workflows::ViewField, std::vector<std::string>> shown;
    std::map<workflows::ViewField, workflows::TagIcon> icons;
    std::pair<int, int> progress;
    std::vector<bool> rfStates;
    std::vector<workflows::MeasurementRecord> kept;    // rows kept, in order
    std::vector<workflows::MeasurementRecord> records; // every step's record
    // The rows kept and the measurement fields' texts, in the order they came: "kept", "shown <text>".
    std::vector<std::string> events;
    // Called at the start of every wait with its length (the load time among them).
    std::function<void(int)> onWait;
};
