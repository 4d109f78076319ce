// What the workflows know about the tag and the reader between two steps: the tag image and decode, the
// connection as the user last saw it, the RF field switch and whether the tag was configured.
#pragma once

#include <optional>
#include <string>

#include "MonitorReport.h"
#include "TagImage.h"

class CWorkflowState : public CTagImage {
public:
    bool m_connected = false;     // a reader is connected (the window keeps it with SetConnected)
    bool m_rfOn = false;          // the RF field was switched on for measuring
    bool m_tagConfigured = false; // "Configure Tag" completed in this run
    // The inventory page's last step was one of a continuous inventory: the inventories of every workflow
    // make few attempts until a single one is asked for.
    bool m_fewInventoryAttempts = false;
    // The EPC of the tag in the field in the machine-readable form (MachineEpc), as the last inventory found
    // it or the last results run read it; empty when none did. The texts of the pages and the report
    // (m_epcText) change their form, this does not, so every measurement row names its tag.
    std::string m_tagEpc;
    // The log that this run's last measurement step began, for the times of the samples a results run lists;
    // the tag's configuration starts its log anew and forgets it.
    std::optional<LogStart> m_logStart;
};
