// The tag workflows through the SCEMTEC reader's ASCII protocol. Its trigger operations have no command and
// spend 20 s each (ten attempts of 2 s), so switching the field on is slow here.
#include "AsciiReaderSim.h"
#include "WorkflowFixture.h"

namespace {

using guitest::Click;

class ScemtecWorkflowTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        tag.SetTemperature(-7.5);
        reader = std::make_unique<sim::ScemtecSim>(tag);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendScemtec);
    }

    sim::SimTag tag;
    std::unique_ptr<sim::ScemtecSim> reader;
};

TEST_F(ScemtecWorkflowTest, ConfigureMeasureAndReadResults) {
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Tag Configured for batteryless measurement!");
    EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE), CTagImage::CONFIG_LOG_SIZE_WORD);

    SwitchRfOn();
    MeasureOnce("1");
    EXPECT_EQ(Temperature(), "Temperature:   -7.50 \xB0"
                             "C");

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    // The EPC bank is read from word 1 on: word 0 stays 0000 in the dump.
    CTagImage expected = ImageOf(tag, false);
    EXPECT_EQ(DumpBytes(), BuildMemoryDump(expected));
    EXPECT_EQ(WithoutDate(Results()), WithoutDate(BuildMonitorReport(expected, {})));
    EXPECT_NE(Results().find("Temp [\xB0"
                             "C]\r\n-7.50\r\n-7.50\r\n\r\n"),
              std::string::npos)
        << Results();
}

} // namespace
