// The engine tick with real workers against one simulated instrument set on pseudo-terminals:
// what the operator asks for must reach the instruments, what they achieve the data table, and a
// flow that cannot follow its setpoint the operator.
#include "engine/EngineTick.h"
#include "engine/FlowDeviationWatch.h"
#include "engine/PlainEngineHost.h"
#include "engine/StatusWatch.h"
#include "mfc/AlicatMFCThread.h"
#include "platform/Clock.h"
#include "platform/LocaleSettings.h"
#include "platform/MainThreadGate.h"
#include "platform/RecordingMessages.h"
#include "program/UnitUtils.h"
#include "pump/PSD4_Speeds.h"
#include "registry/DeviceWorkers.h"
#include "registry/Orvello_DeviceInfo.h"
#include "sim/SimRig.h"
#include "support/ExplainedWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Journal lines are "<time> <port> <command>"; true when port received exactly command.
bool Received(const fs::path& journal, const std::string& port, const std::string& command) {
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + port + " " + command) != std::string::npos)
            return true;
    return false;
}

// The first flow cell of the last data row, or a negative value when there is none.
double LastFirstCell(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->rfind("-", 0) == 0 || it->size() < 23 + 15)
            continue;
        return StrToFloatDot(Trim(it->substr(23, 15)));
    }
    return -1;
}

} // namespace

// A one-set rig on pseudo-terminals (MFC A, MFC B, pump), its instruments in the device list as a
// search enters them, and hand-overs that the test serves.
class EngineTickOnTheSimulatedRig : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThreadGate(&gate);
        char pattern[] = "/tmp/orvello-tick-rig-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        options.PortDir = (folder / "ports").string();
        options.JournalPath = (folder / "journal.txt").string();
        options.TimeScale = 10; // quicker pump moves; the MFC exchanges keep their real rhythm
        fs::create_directories(options.PortDir);
        ::setenv("ORVELLO_PORT_DIR", options.PortDir.c_str(), 1);
        std::string error;
        ASSERT_TRUE(rig.Start(options, error)) << error;

        saved = DevicesLocal;
        DevicesLocal.clear();
        for (const TSimRigPort& port : rig.Ports())
            for (const TDeviceInfo& row : KnownDevices)
                if (row.Serial == port.Serial) {
                    TDeviceInfo device = row;
                    device.COMPort = port.Server->Name();
                    DevicesLocal.push_back(device);
                }
        ASSERT_EQ(DevicesLocal.size(), 3u);
        logs = folder / "Logs";
        fs::create_directories(logs);
    }
    void TearDown() override {
        StopAllWorkers(gate, 60s);
        DevicesLocal = saved;
        SetMainThreadGate(nullptr);
        rig.Stop();
        ::unsetenv("ORVELLO_PORT_DIR");
        fs::remove_all(folder);
    }

    // Starts the MFC's worker with nitrogen at a direct setpoint.
    void StartMFC(TDeviceInfo& device, double setpoint) {
        device.MarkFlowStart();
        device.FluidID = 8;
        device.FlowUnitUser.GasMolarMass = 28.014;
        device.ControlMode = dcmDirect;
        device.Setpoint_pct = setpoint;
        TDeviceInfo copy = device;
        ASSERT_TRUE(copy.StartThread());
        ASSERT_TRUE(StoreDevice(copy));
    }

    ScopedLocaleSettings locale{{'.', ':'}};
    ScopedRecordingMessages messages;
    QueueMainThreadGate gate;
    fs::path folder;
    fs::path logs;
    TSimRig rig;
    TSimRigOptions options;
    std::vector<TDeviceInfo> saved;
};

TEST_F(EngineTickOnTheSimulatedRig, RequestsReachTheInstrumentsFlowsTheTableAndAHeldFlowIsTold) {
    TDeviceInfo& mfcA = DevicesLocal[0];
    ASSERT_EQ(mfcA.DevType, dtMFCA);
    const double fullScaleA = mfcA.FlowUnitDevice.GasFlowMax;
    for (TDeviceInfo& device : DevicesLocal) {
        device.MarkFlowStart();
        if (device.DevType == dtPump) {
            device.FluidID = 1001;
            device.ControlMode = dcmSegment;
            device.SegmentProgram = "0 40 Step";
        } else {
            device.FluidID = 8;
            device.FlowUnitUser.GasMolarMass = 28.014;
            device.ControlMode = dcmDirect;
            device.Setpoint_pct = device.DevType == dtMFCA ? 50 : 10;
        }
        TDeviceInfo copy = device;
        ASSERT_TRUE(copy.StartThread());
        ASSERT_TRUE(StoreDevice(copy));
    }

    TPumpSpeedDetails plan{};
    plan.Init();
    plan.DesiredDispense_µgpm = 0.4 * DevicesLocal[2].MaxFlow_µlpm * 1000;
    PlanPumpDispense(plan);

    TPlainEngineHost host(logs.string());
    TEngineTick engine;
    const std::string portA = DevicesLocal[0].COMPort;
    const std::string portPump = DevicesLocal[2].COMPort;
    bool setpointArrived = false;
    bool programArrived = false;
    double flowA = -1;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        gate.ServeFor(1000ms);
        engine.Tick(host);
        setpointArrived = setpointArrived || Received(options.JournalPath, portA, "A32000\\r");
        programArrived =
            programArrived || Received(options.JournalPath, portPump, "/1" + plan.Command + "\\r");
        flowA = LastFirstCell(host.DataLines);
        if (setpointArrived && programArrived &&
            std::abs(flowA - fullScaleA / 2) < 0.05 * fullScaleA)
            break;
    }
    // On a timeout, what the instruments received and what the table held say why.
    const auto seen = [&] {
        std::string lines = "\nrig journal tail:\n" + FileTail(options.JournalPath, 20) +
                            "data lines: " + std::to_string(host.DataLines.size());
        if (!host.DataLines.empty())
            lines += ", last: " + host.DataLines.back();
        return lines;
    };
    EXPECT_TRUE(setpointArrived) << "50 % reaches MFC A as A32000" << seen();
    EXPECT_TRUE(programArrived) << "the planned program reaches the pump: " << plan.Command
                                << seen();
    EXPECT_NEAR(flowA, fullScaleA / 2, 0.05 * fullScaleA) << "ml/min in the data table" << seen();

    // The rig holds MFC A's flow at 20 % of full scale, as an empty gas cylinder would: the
    // deviation is told once it lasted the device's delay (a setting, made short here), and so
    // is the flow's return once the hold is lifted. The console's tick: the engine, then the
    // watch.
    TFlowDeviationWatch watch;
    std::vector<std::string> told;
    auto lastTick = std::chrono::steady_clock::now();
    const auto tickUntil = [&](std::size_t lines) {
        return ServeUntilExplained(gate, [&] {
            if (std::chrono::steady_clock::now() - lastTick >= 250ms) {
                lastTick = std::chrono::steady_clock::now();
                engine.Tick(host);
                watch.Check(DevicesLocal, lastTick,
                            [&told](const std::string& line) { told.push_back(line); });
            }
            return told.size() >= lines;
        });
    };
    const TWaitWitness deviations("the deviation watch", [&] {
        std::ostringstream text;
        text << "MFC A at " << DevicesLocal[0].ThreadMFC->GUIIn.DeviceStatus.FlowRate_mass / 640
             << " %; told:";
        for (const std::string& line : told)
            text << "\n  " << line;
        return text.str();
    });
    DevicesLocal[0].DeviationDelay_s = 1;
    std::ostringstream out, err;
    rig.Control("limit-flow " + portA + " 20", out, err);
    ASSERT_EQ(err.str(), "");
    ASSERT_TRUE(tickUntil(1));
    const std::string deviation = "Flow deviation on " + portA + " - " + DevicesLocal[0].NameRole +
                                  ": setpoint 50 %, achieved ";
    EXPECT_EQ(told[0].rfind(deviation, 0), 0u) << told[0];
    EXPECT_TRUE(told[0].ends_with(" % for 1 s")) << told[0];
    rig.Control("limit-flow " + portA + " off", out, err);
    ASSERT_TRUE(tickUntil(2));
    EXPECT_EQ(told, (std::vector<std::string>{told[0], FlowBackAtSetpointLine(DevicesLocal[0])}));

    EXPECT_TRUE(StopAllWorkers(gate, 60s)) << seen();
    EXPECT_TRUE(Received(options.JournalPath, portA, "A0\\r")) << seen();
}

// One of two controllers goes silent: the rows wait for it only until the status watch has named
// it, then keep their pace with its cell blank while the other's flow stays real, and its cells
// come back when it answers again. The console's tick: the engine, then the watches.
TEST_F(EngineTickOnTheSimulatedRig, ASilentControllerLeavesItsCellBlankAndTheRowsGoOn) {
    StartMFC(DevicesLocal[0], 40);
    StartMFC(DevicesLocal[1], 40);
    const std::string portB = DevicesLocal[1].COMPort;
    const double fullScaleA = DevicesLocal[0].FlowUnitDevice.GasFlowMax;
    const double fullScaleB = DevicesLocal[1].FlowUnitDevice.GasFlowMax;

    TPlainEngineHost host(logs.string());
    TEngineTick engine;
    TStatusWatch watch;
    std::vector<std::string> told;
    // Each row as the test saw it written: when, and its two cells as numbers (-1 for a blank).
    struct TRow {
        std::chrono::steady_clock::time_point At;
        double A = -1;
        double B = -1;
        std::string Line;
    };
    std::vector<TRow> rows;
    const auto cell = [](const std::string& line, std::size_t column) {
        const std::string text = Trim(line.substr(23 + 18 * column, 15));
        return text.empty() ? -1.0 : StrToFloatDot(text);
    };
    auto lastTick = std::chrono::steady_clock::now() - 1s;
    const auto tickUntil = [&](const std::function<bool()>& done) {
        return ServeUntilExplained(gate, [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastTick >= 1s) {
                lastTick = now;
                const std::size_t lines = host.DataLines.size();
                engine.Tick(host, &watch);
                watch.Check(DevicesLocal, now,
                            [&told](const std::string& line) { told.push_back(line); });
                if (host.DataLines.size() > lines) {
                    const std::string& line = host.DataLines.back();
                    rows.push_back({now, cell(line, 0), cell(line, 1), line});
                }
            }
            return done();
        });
    };
    const auto near = [](double flow, double fullScale) {
        return std::abs(flow - 0.4 * fullScale) < 0.05 * fullScale;
    };
    const TWaitWitness table("the data table", [&] {
        std::string text = "told:";
        for (const std::string& line : told)
            text += "\n  " + line;
        text += "\nlast rows:";
        for (std::size_t i = rows.size() > 5 ? rows.size() - 5 : 0; i < rows.size(); ++i)
            text += "\n  " + rows[i].Line;
        return text;
    });

    ASSERT_TRUE(tickUntil([&] {
        return !rows.empty() && near(rows.back().A, fullScaleA) && near(rows.back().B, fullScaleB);
    }));
    std::ostringstream out, err;
    rig.Control("silent " + portB + " on", out, err);
    ASSERT_EQ(err.str(), "");
    const std::size_t beforeSilence = rows.size();
    ASSERT_TRUE(tickUntil([&] { return !told.empty(); }));
    const std::size_t named = rows.size();
    constexpr std::size_t QuietRows = 5;
    ASSERT_TRUE(tickUntil([&] { return rows.size() >= named + QuietRows + 1; }));
    rig.Control("silent " + portB + " off", out, err);
    const std::size_t answering = rows.size();
    ASSERT_TRUE(tickUntil([&] { return rows.back().B >= 0 && told.size() >= 2; }));

    EXPECT_EQ(told, (std::vector<std::string>{NoStatusLine(portB, 10), StatusAgainLine(portB)}));
    // Before the silence was named, the rows waited for the silent controller's flow.
    for (std::size_t i = beforeSilence; i < named; ++i)
        EXPECT_GE(rows[i].B, 0) << rows[i].Line;
    // The first row after may still hold a flow it gave before it went silent.
    for (std::size_t i = named + 1; i < answering; ++i) {
        EXPECT_LT(rows[i].B, 0) << rows[i].Line;
        EXPECT_TRUE(near(rows[i].A, fullScaleA)) << rows[i].Line;
        EXPECT_LE(rows[i].At - rows[i - 1].At, 6s) << rows[i].Line;
    }
    EXPECT_TRUE(near(rows.back().A, fullScaleA)) << rows.back().Line;
    EXPECT_TRUE(near(rows.back().B, fullScaleB)) << rows.back().Line;
}
