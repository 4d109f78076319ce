#include "SimulatedReader.h"

namespace sim {

SimulatedReader::SimulatedReader(SimTag& tag, const ReaderSetup& setup) {
    const int baud = setup.paced ? LineBaud(setup.kind) : 0;
    if (setup.kind == ReaderKind::Tervik || setup.kind == ReaderKind::Harting) {
        BusReaderOptions options;
        options.address = setup.busAddress;
        options.framing = setup.kind == ReaderKind::Tervik ? BusFraming::Tarnet : BusFraming::Harting;
        options.unstuffedReplies = setup.unstuffedReplies;
        options.baud = baud;
        options.lineFaults = setup.lineFaults;
        options.messageEvery = setup.messageEvery;
        m_bus = std::make_unique<BusReaderSim>(tag, options);
        return;
    }
    AsciiSimOptions options;
    options.baud = baud;
    options.lineFaults = setup.lineFaults;
    options.replyForm = setup.replyForm;
    if (setup.kind == ReaderKind::Scemtec) {
        m_ascii = std::make_unique<ScemtecSim>(tag, options);
    } else {
        m_ascii = std::make_unique<MetratecSim>(tag, options);
    }
}

bool SimulatedReader::Start() {
    return m_bus ? m_bus->Start() : m_ascii->Start();
}

void SimulatedReader::Stop() {
    if (m_bus) {
        m_bus->Stop();
    } else {
        m_ascii->Stop();
    }
}

std::string SimulatedReader::DevicePath() const {
    return m_bus ? m_bus->DevicePath() : m_ascii->DevicePath();
}

long SimulatedReader::FaultedReplies() const {
    return m_bus ? m_bus->FaultedReplies() : m_ascii->FaultedReplies();
}

void SimulatedReader::SetLineFaults(const LineFaults& faults) {
    if (m_bus) {
        m_bus->SetLineFaults(faults);
    } else {
        m_ascii->SetLineFaults(faults);
    }
}

} // namespace sim
