// The main window against a simulated reader, for end-to-end runs of the tag workflows. Each test runs in a
// fresh temporary current directory, so "MemoryDump.txt" and "Measurements.csv" land there.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Console.h"
#include "Cp1252.h"
#include "GuiTest.h"
#include "MainFrame.h"
#include "MeasurementFields.h"
#include "MonitorReport.h"
#include "SimTag.h"

class WorkflowTest : public guitest::GuiTest {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tagmeter-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        workDir = pattern;
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(workDir);
    }

    void TearDown() override {
        guitest::GuiTest::TearDown();
        std::filesystem::current_path(previousDir);
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    }

    // Builds the main window with COM1 mapped to `devicePath`.
    void OpenWindow(const std::string& devicePath) {
        setenv("TAGMETER_COM_PORTS", devicePath.c_str(), 1);
        frame = new CMainFrame(nullptr);
        frame->Show();
        guitest::Pump(std::chrono::milliseconds(20));
    }

    // Connects COM1 the way the connect command does after its dialog found the reader.
    void Connect(int backend) {
        CReader& reader = *frame->m_reader;
        reader.SetBusAddresses({.device = 63, .pc = 17});
        reader.SelectScan(backend);
        reader.Disconnect();
        ASSERT_TRUE(reader.ScanCom(1)) << "no simulated reader on COM1";
        reader.ResetReader();
        if (backend == CReader::BackendFeig) {
            reader.SetAnticollision(false);
        }
        frame->SetConnected(true);
        ASSERT_EQ(reader.GetBackend(), backend);
    }

    static void Type(wxTextCtrl* field, const std::string& text) { field->SetValue(cp1252::ToWx(text)); }

    std::string Status() const { return guitest::Text(frame->m_textCtrlMonitorStatus); }
    std::string Temperature() const { return guitest::Text(frame->m_textCtrlTemperature); }
    std::string Results() const { return guitest::Text(frame->m_textCtrlResults); }
    std::string Console() const { return guitest::Text(frame->m_console->m_textCtrlConsole); }

    // How often `text` stands in the console.
    size_t Occurrences(const std::string& text) const {
        const std::string console = Console();
        size_t count = 0;
        for (size_t at = console.find(text); at != std::string::npos; at = console.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    // Waits until the worker has ended every operation (a continuous inventory also its steps).
    void WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
        EXPECT_TRUE(guitest::WaitUntil([&] { return !frame->Busy(); }, timeout)) << "still busy";
    }

    // Presses a button whose operation runs on the worker, and waits until it has ended.
    void Run(wxButton* button) {
        guitest::Click(button);
        WaitIdle();
    }

    // Switches the field on and waits for "Start Measurement" to come back.
    void SwitchRfOn() {
        Run(frame->m_buttonRfOnOff);
        EXPECT_EQ(Status(), "Antenna Power On...");
        EXPECT_EQ(guitest::Text(frame->m_buttonRfOnOff), "RF Off");
        EXPECT_TRUE(frame->m_buttonStartMeasurement->IsEnabled());
    }

    // One single measurement with the load time given; returns when the step has run and "Start Measurement"
    // is enabled again. Its console lines mark that the step has started.
    void MeasureOnce(const std::string& loadTime) {
        Type(frame->m_textCtrlLoadTime, loadTime);
        const size_t mark = Console().size();
        guitest::Click(frame->m_buttonStartMeasurement);
        EXPECT_TRUE(guitest::WaitUntil(
            [&] { return Console().size() > mark && frame->m_buttonStartMeasurement->IsEnabled(); },
            std::chrono::seconds(40)));
    }

    // Whether the date field shows a time between `from` and now.
    bool ShowsDateSince(std::time_t from) const {
        const std::string shown = guitest::Text(frame->m_textCtrlMeasurementTime);
        for (std::time_t t = from; t <= std::time(nullptr); ++t) {
            std::tm local{};
            localtime_r(&t, &local);
            if (shown == FormatMeasurementTime(local)) {
                return true;
            }
        }
        ADD_FAILURE() << "date field: \"" << shown << "\"";
        return false;
    }

    // The tag image that reading the simulated tag whole gives: EPC word 0 only where the EPC bank is read
    // from word 0, RESERVED words 0 .. 7 never.
    static CTagImage ImageOf(const sim::SimTag& tag, bool epcFromWordZero) {
        CTagImage image;
        for (int i = epcFromWordZero ? 0 : 1; i < CTagImage::EPC_WORD_COUNT; ++i) {
            image.m_epcWords[i] = tag.Word(sim::BankEpc, i);
        }
        for (int i = 0; i < CTagImage::TID_WORD_COUNT; ++i) {
            image.m_tidWords[i] = tag.Word(sim::BankTid, i);
        }
        image.DecodeTid();
        for (int i = 0; i < image.m_userWordCount; ++i) {
            image.m_userWords[i] = tag.Word(sim::BankUser, i);
        }
        for (int i = CTagImage::RESERVED_FIRST_READ_WORD; i < image.m_reservedWordCount; ++i) {
            image.m_reservedWords[i] = tag.Word(sim::BankReserved, i);
        }
        return image;
    }

    static bool DumpExists() { return std::filesystem::exists(kMemoryDumpFileName); }

    static std::string DumpBytes() {
        std::ifstream in(kMemoryDumpFileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The report without its date line, which names the moment it was made.
    static std::string WithoutDate(std::string report) {
        const size_t at = report.find("                     Date:\t");
        if (at != std::string::npos) {
            report.erase(at, report.find('\n', at) - at);
        }
        return report;
    }

    std::filesystem::path workDir, previousDir;
    CMainFrame* frame = nullptr;
};
