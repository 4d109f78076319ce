// The tag workflows through a CAEN reader (complete in the program, not offered by the connect dialog),
// reached through the stand-in CAEN library. Every CAEN workflow starts with an inventory; without a tag it
// ends there. Its trigger operations have no command and spend 20 s each.
#include <cstdlib>

#include "WorkflowFixture.h"

namespace {

using guitest::Click;

class CaenWorkflowTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        setenv("CAENSIM_COM_READER", "1", 1);
        setenv("CAENSIM_TAG_TEMPERATURE", "12.0", 1);
        setenv("CAENSIM_TAG_PRESENT", "0", 1);
        OpenWindow("/nonexistent/tagmeter-com1");
        frame->m_reader->SelectScan(CReader::BackendCaen);
        ASSERT_TRUE(frame->m_reader->ScanCom(1));
        frame->m_reader->ResetReader();
        frame->SetConnected(true);
        ASSERT_EQ(frame->m_reader->GetBackend(), CReader::BackendCaen);
    }
};

TEST_F(CaenWorkflowTest, InventoryFailureEndsEachWorkflow) {
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Reading Inventory - Error");
    EXPECT_EQ(Console().find("Tag Write Bank"), std::string::npos);

    // The failed inventory ends the measurement sequence with "Start Measurement" disabled.
    SwitchRfOn();
    Click(frame->m_checkBoxContinuous);
    const size_t mark = Console().size();
    Click(frame->m_buttonStartMeasurement);
    ASSERT_TRUE(guitest::WaitUntil([&] { return Console().size() > mark && !frame->Busy(); }));
    EXPECT_EQ(Status(), "Reading Inventory - Error");
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    EXPECT_FALSE(frame->m_timerMeasurement->IsRunning());

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(Status(), "Reading Inventory - Error");
    EXPECT_EQ(Results(), "");
    EXPECT_FALSE(DumpExists());

    // With the tag back, "Configure Tag" enables the measurement again (the field is on).
    setenv("CAENSIM_TAG_PRESENT", "1", 1);
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Tag Configured for batteryless measurement!");
    EXPECT_TRUE(frame->m_buttonStartMeasurement->IsEnabled());
    Click(frame->m_checkBoxContinuous);
    MeasureOnce("1");
    EXPECT_EQ(Temperature(), "Temperature:   12.00 \xB0"
                             "C");
}

} // namespace
