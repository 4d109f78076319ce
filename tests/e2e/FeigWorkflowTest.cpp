// The tag workflows through a FEIG reader on a COM port, reached through the stand-in FEIG libraries.
#include <cstdlib>

#include "WorkflowFixture.h"

namespace {

using guitest::Click;
using guitest::Shows;
using guitest::Text;
using guitest::WaitUntil;

class FeigWorkflowTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        setenv("FEIGSIM_COM_READER", "1", 1);
        setenv("FEIGSIM_TAG_TEMPERATURE", "36.5", 1);
        OpenWindow("/nonexistent/tagmeter-com1");
        Connect(CReader::BackendFeig);
    }
};

TEST_F(FeigWorkflowTest, InventoryConfigureMeasureAndReadResults) {
    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return frame->m_gaugeInventory->GetValue() == 2 && !frame->Busy(); }));
    EXPECT_TRUE(Shows(frame->m_bitmapEpc, "ICO_INVENTORY_FOUND"));
    EXPECT_TRUE(Shows(frame->m_bitmapTid, "ICO_INVENTORY_FOUND"));
    EXPECT_EQ(Text(frame->m_textCtrlTid), "E23A 7112");

    frame->m_notebook->SetSelection(1);
    SwitchRfOn();
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Tag Configured for batteryless measurement!");
    EXPECT_TRUE(frame->m_buttonStartMeasurement->IsEnabled());

    MeasureOnce("1");
    EXPECT_EQ(Temperature(), "Temperature:   36.50 \xB0"
                             "C");

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    const std::string results = Results();
    EXPECT_NE(results.find("                  TAG MID:\t0x3A7\tOrvane GmbH\n"), std::string::npos) << results;
    EXPECT_NE(results.find("            Log Counter:\t     1\r\n"), std::string::npos) << results;
    EXPECT_NE(results.find("Temp [\xB0"
                           "C]\r\n36.50\r\n36.50\r\n\r\n"),
              std::string::npos)
        << results;
    const std::string dump = DumpBytes();
    EXPECT_EQ(dump.rfind("EPC Bank:\r\n000 - 0000\r\n001 - 3000\r\n", 0), 0u) << dump.substr(0, 80);
    EXPECT_NE(dump.find("TID Bank:\r\n000 - E23A\r\n001 - 7112\r\n"), std::string::npos);
    EXPECT_NE(dump.find("RESERVED Bank:\r\n000 - 0000\r\n"), std::string::npos);
}

} // namespace
