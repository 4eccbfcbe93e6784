// An unattended month at full rig size in about an hour: the window on the offscreen platform with
// fifteen devices, every one configured through the window and running a month-long program of
// steps and ramps, on a clock that the scenario moves on by one program second per engine tick.
//
// The devices: the five pumps of a simulated rig of five sets, on pseudo-terminals, with their
// real workers; and ten controllers with the simulated worker of the demonstration device, which
// paces itself on the core clock. A real controller's worker delivers a status per serial
// exchange, about once a wall second whatever the clock says; the simulated one delivers once a
// program second, so the data table, the flow logs, the chart and the log fill at a month's real
// rate. The data table's pace with real controllers at real time is EngineRows_scenario's.
//
// Why a stepped clock rather than a wall clock run faster: the engine timer at 240 times its pace
// fires every 4 ms and, on a machine shared with builds, falls behind whenever the machine is
// busy; the rows, points and log lines of a program day then depend on the load, and a faster
// scale loses more of them (13 % of the rows at 480 times). Here the scenario waits, serving
// hand-overs, until every simulated controller has delivered and sleeps again, then runs the tick
// (the engine timer's own event, so the window's handler runs as ever) and moves the clock on a
// second. Every program second gets its tick and every controller its status, however busy the
// machine, and a day goes as fast as the main thread can do a day's work. The pumps' workers talk
// to the rig at the pace of their serial exchanges, so they follow the programs in coarser steps
// than at real pace; an optional pace limit (program seconds per wall second) slows the run to
// give them more exchanges per program minute.
//
//   ConsoleMonth_scenario [days] [pace] [picture.png]
//     (30 days and no pace limit by default; run by hand, not in the suite; ORVELLO_RIG_JOURNAL
//     names a file for the rig's journal of commands)
// Prints per simulated day: the rows of the data table and their intervals in program seconds
// (p50, p95, max), the bytes written to flow log files and the table's growth, the resident
// memory, the data table's lines held in memory, the chart's points, and the engine tick's work
// on the main thread (mean and 99th percentile; at real pace each tick also pauses 10 ms per
// device, which this clock skips). Each operator message box is printed as it comes, with its
// program and wall time. With a picture path, the window (1280x800) is saved there at the end,
// the data table's newest rows below it.
// After the close, checks that the close's flow log holds every row of the table and begins with
// the automatic file. Exits 1 when a device gave no flow points or that check fails, 2 when the
// scenario could not be set up.
#include "ConsoleScenarioSteps.h"
#include "ResidentMemory.h"
#include "console/automation/FindControl.h"
#include "console/widgets/Chart.h"
#include "console/widgets/DeviceListView.h"
#include "console/window/GUIOrvello.h"
#include "platform/Clock.h"
#include "platform/RecordingFileDialogs.h"
#include "platform/RecordingMessages.h"
#include "program/NumberFormat.h"
#include "registry/Orvello_DeviceInfo.h"
#include "sim/SimRig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace scenario;

constexpr int ControllerCount = 10;
constexpr double SecondsPerDay = 86400;

// Program time that moves only when the scenario moves it. A worker's pause waits until the
// clock has moved on by its length; the main thread's pauses (the tick's 10 ms per device) take
// no time, as a tick is a second whatever it does within it. Released at the end, it runs on
// with the wall clock, so that the workers can see their stops through.
class TSteppedClock final : public Clock {
public:
    explicit TSteppedClock(double start) : start_(start) {}
    double Now() const override {
        std::lock_guard lock(mutex_);
        return start_ + (elapsed_ms_ + (released_ ? MsSince(releasedAt_) : 0.0)) / MsPerDay;
    }
    double SteadyNow() const override { return Now(); }
    void Sleep(int milliseconds) override {
        if (std::this_thread::get_id() == main_ || milliseconds <= 0)
            return;
        std::unique_lock lock(mutex_);
        if (released_) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
        const double until = elapsed_ms_ + milliseconds;
        const auto waiting = waiting_.insert(until);
        if (!told_ && ParkedLocked() >= expected_ && whenParked_) {
            told_ = true;
            whenParked_();
        }
        moved_.wait(lock, [&] { return released_ || elapsed_ms_ >= until; });
        waiting_.erase(waiting);
    }
    // call runs (on a worker's thread, briefly) once count workers wait for program time to move
    // on, once after each Advance.
    void WhenParked(int count, std::function<void()> call) {
        std::lock_guard lock(mutex_);
        expected_ = count;
        whenParked_ = std::move(call);
    }
    // Moves program time on; the workers whose pause is over go on.
    void Advance(double milliseconds) {
        {
            std::lock_guard lock(mutex_);
            elapsed_ms_ += milliseconds;
            told_ = false;
        }
        moved_.notify_all();
    }
    // Worker threads waiting for program time to move on (not those whose pause is over and
    // that have yet to wake).
    int Parked() const {
        std::lock_guard lock(mutex_);
        return ParkedLocked();
    }
    double Elapsed_s() const {
        std::lock_guard lock(mutex_);
        return elapsed_ms_ / 1000;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            releasedAt_ = SteadyClock::now();
        }
        moved_.notify_all();
    }

private:
    int ParkedLocked() const {
        return static_cast<int>(std::distance(waiting_.upper_bound(elapsed_ms_), waiting_.end()));
    }

    const double start_;
    const std::thread::id main_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    double elapsed_ms_ = 0;
    std::multiset<double> waiting_; // the ends of the workers' pauses
    int expected_ = 0;
    std::function<void()> whenParked_;
    bool told_ = false;
    bool released_ = false;
    SteadyClock::time_point releasedAt_{};
};

// Times every run of the engine timer's handler (an event filter sees the timer's event before
// it emits; a slot connected after the window's handler sees its end) and notes the program time
// of every tick that added a data row.
class TTickWatch final : public QObject {
public:
    TTickWatch(TFormOrvello& window, const Clock& clock)
        : window_(window), timer_(*Control<QTimer>(window, "TimerEngine")), clock_(clock) {
        timer_.installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Ended(); });
    }
    ~TTickWatch() override { timer_.removeEventFilter(this); }

    std::vector<double> Work_ms;
    // Program seconds (steady) of the ticks that added a row.
    std::vector<double> RowTimes_s;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &timer_ && event->type() == QEvent::Timer) {
            started_ = SteadyClock::now();
            rowsAtStart_ = Rows();
            armed_ = true;
        }
        return false;
    }

private:
    // Lines of the data table, heading blocks included: a heading comes only with a row.
    std::size_t Rows() const {
        return static_cast<std::size_t>(window_.EngineHost().DataLineCount());
    }
    void Ended() {
        if (!armed_)
            return;
        armed_ = false;
        Work_ms.push_back(MsSince(started_));
        if (Rows() > rowsAtStart_)
            RowTimes_s.push_back(clock_.SteadyNow() * SecondsPerDay);
    }

    TFormOrvello& window_;
    QTimer& timer_;
    const Clock& clock_;
    SteadyClock::time_point started_{};
    std::size_t rowsAtStart_ = 0;
    bool armed_ = false;
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// A month of hours, each a step and a ramp, with levels of the device's own so that the devices
// do not change in lockstep; the pump's half-minute plan then changes through every ramp.
std::string MonthProgram(int device, double days) {
    const double low = 10 + 2 * device;
    const double high = 40 + 3 * device;
    std::string program;
    const auto add = [&program](double time, double setpoint, const char* type) {
        program += FormatGeneralDot(time) + " " + FormatGeneralDot(setpoint) + " " + type + "\r\n";
    };
    for (int hour = 0; hour < static_cast<int>(days * 24) + 1; ++hour) {
        add(hour * 60.0 + device, low, "Step");
        add(hour * 60.0 + 30 + device, high, "Ramp");
    }
    return program;
}

// The devices: ten simulated controllers and the rig's five pumps, as a search would list them.
std::vector<TDeviceInfo> MonthDevices(const TSimRig& rig) {
    std::vector<TDeviceInfo> devices;
    for (int i = 0; i < ControllerCount; ++i) {
        TDeviceInfo controller = MakeDemoDevice();
        controller.COMPort = "SIM" + std::to_string(i + 1);
        controller.NameRole = "Simulated controller " + std::to_string(i + 1);
        devices.push_back(controller);
    }
    for (const TSimRigPort& port : rig.Ports())
        for (const TDeviceInfo& row : KnownDevices)
            if (row.Serial == port.Serial && row.DevType == dtPump) {
                TDeviceInfo pump = row;
                pump.COMPort = port.Server->Name();
                devices.push_back(pump);
            }
    return devices;
}

// Prints the boxes the operator was shown since the last call, with their program and wall time.
void PrintNewBoxes(const std::vector<std::string>& boxes, std::size_t& told, double programDays,
                   double wall_s) {
    for (; told < boxes.size(); ++told)
        std::printf("  box at program day %.4f (wall %.0f s): %s\n", programDays, wall_s,
                    boxes[told].c_str());
}

int Month(double days, double pace, const std::string& picture) {
    QTemporaryDir folder;
    if (!folder.isValid())
        Fail("no temporary folder");
    const std::string portFolder = folder.path().toStdString() + "/ports";
    QDir(folder.path()).mkpath(QStringLiteral("work"));
    QDir::setCurrent(folder.path() + QStringLiteral("/work"));
    ::setenv("ORVELLO_PORT_DIR", portFolder.c_str(), 1);

    TSteppedClock clock(SystemClock().Now());
    const TClockInstalled installed(clock);
    TSimRig rig;
    TSimRigOptions options;
    options.PortDir = portFolder;
    options.Sets = SimRigMaxSets;
    // The pumps' own moves, at about the pace of the run.
    options.TimeScale = pace > 0 ? pace : 500;
    // Every command line the instruments received, to look into a fault afterwards.
    if (const char* journal = std::getenv("ORVELLO_RIG_JOURNAL"))
        options.JournalPath = journal;
    std::string error;
    if (!rig.Start(options, error))
        Fail("rig: " + error);

    int exitCode = 0;
    {
        DevicesLocal = MonthDevices(rig);
        if (DevicesLocal.size() != ControllerCount + 5)
            Fail("the rig has not five pumps");
        auto window = std::make_unique<TFormOrvello>();
        ScopedRecordingMessages messages;
        ScopedRecordingFileDialogs dialogs;
        window->resize(1280, 800);
        window->show();
        window->ListAllDevices();
        QCoreApplication::processEvents();

        const auto configureStart = SteadyClock::now();
        const int rows = Control<TDeviceListView>(*window, "ListViewDevices")->topLevelItemCount();
        for (int row = 0; row < rows; ++row)
            ConfigureWithProgram(
                *window, dialogs, row, [](const QComboBox&) { return 1; },
                QStringLiteral("month-%1.txt").arg(row), MonthProgram(row, days));
        // The scenario runs the ticks itself; the timer stays active (its events are the ticks'),
        // but never fires on its own.
        QTimer& engineTimer = *Control<QTimer>(*window, "TimerEngine");
        engineTimer.setInterval(24 * 3600 * 1000);
        const int running = StartEveryProgram(*window);
        std::printf("%zu devices (%d simulated controllers, %zu rig pumps) configured and "
                    "started in %.1f s; a tick per program second, %s\n",
                    DevicesLocal.size(), ControllerCount, DevicesLocal.size() - ControllerCount,
                    MsSince(configureStart) / 1000,
                    pace > 0 ? ("at most " + std::to_string(static_cast<int>(pace)) +
                                " program seconds per wall second")
                                   .c_str()
                             : "as fast as they go");
        if (running != static_cast<int>(DevicesLocal.size()))
            Fail("not every device runs its program");

        TTickWatch ticks(*window, clock);
        const QString logs = window->LogFolder();
        const double startDay = clock.SteadyNow();
        const auto runStart = SteadyClock::now();
        int day = 0;
        std::vector<double> firstDayWork;
        std::vector<double> lastDayWork;
        std::uint64_t bytesAtDay = 0;
        std::size_t linesAtDay = 0;
        std::size_t boxesTold = 0;
        auto lastStep = SteadyClock::now();
        QEventLoop run;
        QObject stepper;
        QTimer watchdog;
        std::function<void()> step;
        std::printf("day  rows  p50/p95/max (s)  flow log written / table growth (MB)  resident "
                    "MB  table lines held  chart points  tick work mean/median/p99 (ms)\n");
        // The next second comes once every simulated controller has delivered this second's
        // status and waits for the next: the last one to wait asks for it. Meanwhile the event
        // loop serves hand-overs and sleeps; a watchdog keeps a controller that hangs from
        // stopping the run.
        clock.WhenParked(ControllerCount, [&stepper, &step] {
            QMetaObject::invokeMethod(
                &stepper, [&step] { step(); }, Qt::QueuedConnection);
        });
        bool stepping = true;
        step = [&] {
            if (!stepping || (clock.Parked() < ControllerCount && MsSince(lastStep) < 2000))
                return;
            if (pace > 0) {
                const double ahead_ms = clock.Elapsed_s() / pace * 1000 - MsSince(runStart);
                if (ahead_ms > 0) {
                    QTimer::singleShot(static_cast<int>(std::ceil(ahead_ms)), &stepper,
                                       [&step] { step(); });
                    return;
                }
            }
            QTimerEvent tick(engineTimer.timerId());
            QCoreApplication::sendEvent(&engineTimer, &tick);
            lastStep = SteadyClock::now();
            clock.Advance(1000);
            PrintNewBoxes(messages.recorder.Messages(), boxesTold, clock.SteadyNow() - startDay,
                          MsSince(runStart) / 1000);

            // Days, or the whole of a shorter run (a quick look).
            const double period = std::min(1.0, days);
            if (clock.SteadyNow() - startDay < (day + 1) * period - 1e-9)
                return;
            ++day;
            // The day's figures are taken and let go of: kept for a month, they would add a
            // megabyte a day to the memory measured.
            std::vector<double> intervals;
            for (std::size_t i = 1; i < ticks.RowTimes_s.size(); ++i)
                intervals.push_back(ticks.RowTimes_s[i] - ticks.RowTimes_s[i - 1]);
            ticks.RowTimes_s.erase(ticks.RowTimes_s.begin(), ticks.RowTimes_s.end() - 1);
            const std::vector<double> work = std::move(ticks.Work_ms);
            ticks.Work_ms = {};
            ticks.Work_ms.reserve(work.size());
            if (day == 1)
                firstDayWork = work;
            lastDayWork = work;
            const TConsoleEngineHost& host = window->EngineHost();
            const std::uint64_t bytes = host.FlowLog().BytesWritten();
            const std::size_t lines = host.DataLines().size();
            // Every line is as wide as the row: the time stamp and a cell per column, CR LF.
            const std::size_t lineBytes = 23 + 18 * DevicesLocal.size() + 2;
            const double growth = static_cast<double>((lines - linesAtDay) * lineBytes) / 1e6;
            std::size_t points = 0;
            for (const TDeviceInfo& device : DevicesLocal)
                points +=
                    static_cast<std::size_t>(window->EngineHost().FlowCurve(device)->PointCount());
            std::printf(
                "%3d  %5zu  %.1f/%.1f/%.1f      %8.1f / %5.1f                  %8.1f  "
                "%16zu  %12zu  %.2f/%.2f/%.2f\n",
                day, intervals.size(), Percentile(intervals, 0.5), Percentile(intervals, 0.95),
                intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end()),
                static_cast<double>(bytes - bytesAtDay) / 1e6, growth, ResidentMegabytes(),
                lines - host.DataLines().HeldFrom(), points, Mean(work), Percentile(work, 0.5),
                Percentile(work, 0.99));
            bytesAtDay = bytes;
            linesAtDay = lines;
            if (day * period >= days - 1e-9)
                run.quit();
        };
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (MsSince(lastStep) > 2000)
                step();
        });
        watchdog.start(500);
        QTimer::singleShot(0, &stepper, [&step] { step(); });
        run.exec();
        stepping = false;
        watchdog.stop();
        clock.WhenParked(ControllerCount, {});

        std::size_t points = 0;
        int withFlows = 0;
        for (const TDeviceInfo& device : DevicesLocal) {
            const int count = window->EngineHost().FlowCurve(device)->PointCount();
            points += static_cast<std::size_t>(count);
            withFlows += count > 0 ? 1 : 0;
        }
        const auto replotStart = SteadyClock::now();
        Control<TChart>(*window, "RtGraph2DMain")->Replot();
        std::printf("run: %.1f min in real time; %d of %zu devices with flow points, %zu points "
                    "in all; chart replot %.0f ms; log pane %d lines, data pane %d lines\n",
                    MsSince(runStart) / 60000, withFlows, DevicesLocal.size(), points,
                    MsSince(replotStart),
                    Control<QPlainTextEdit>(*window, "MemoMain")->blockCount(),
                    Control<QPlainTextEdit>(*window, "MemoData")->blockCount());
        // A tick a program second: the first and the last day's ticks.
        std::printf("tick work on the main thread: first day mean %.2f ms (median %.2f), last day "
                    "mean %.2f ms (median %.2f); at real pace each tick also pauses 10 ms per "
                    "device\n",
                    Mean(firstDayWork), Percentile(firstDayWork, 0.5), Mean(lastDayWork),
                    Percentile(lastDayWork, 0.5));
        // A new session log each day, named after the moment it starts.
        const double runHours = (clock.SteadyNow() - startDay) * 24;
        std::printf("session logs (%.1f program hours):\n", runHours);
        for (const QFileInfo& file : QDir(logs).entryInfoList({QStringLiteral("* session log.txt")},
                                                              QDir::Files, QDir::Name))
            std::printf("  %s  %.2f MB\n", file.fileName().toUtf8().constData(),
                        static_cast<double>(file.size()) / 1e6);
        if (!picture.empty()) {
            // The Warnings button and the status bar are up to date before the picture.
            QCoreApplication::processEvents();
            // The window shows the data table in the chart's place, so one picture holds both: the
            // window with the chart, and below it that place with the table's newest rows.
            const QPixmap withChart = window->grab();
            Control<QAction>(*window, "ShowData1")->trigger();
            QCoreApplication::processEvents();
            // The table follows its newest row; from its first column, so the times show.
            auto* table = Control<QPlainTextEdit>(*window, "MemoData");
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->minimum());
            const QPixmap rows = table->grab();
            QPixmap both(withChart.width(), withChart.height() + rows.height());
            both.fill(Qt::white);
            {
                QPainter painter(&both);
                painter.drawPixmap(0, 0, withChart);
                painter.drawPixmap(0, withChart.height(), rows);
            }
            const bool saved = both.save(QString::fromStdString(picture));
            std::printf("picture %s: %s\n", saved ? "saved" : "NOT saved", picture.c_str());
        }
        // The workers see their stops through on the wall clock.
        clock.Release();
        const auto closeStart = SteadyClock::now();
        window->close();
        std::printf("window closed in %.0f ms; operator message boxes during the run: %zu\n",
                    MsSince(closeStart), messages.recorder.Messages().size());
        for (const std::string& box : messages.recorder.Messages())
            std::printf("  %s\n", box.c_str());
        // The close's save writes the whole table, its old rows copied from the automatic file:
        // that file's text must be where the close's file begins, and the rows after it whole.
        const QFileInfoList autos =
            QDir(logs).entryInfoList({QStringLiteral("* log auto.txt")}, QDir::Files, QDir::Name);
        const QFileInfoList closes = QDir(logs).entryInfoList({QStringLiteral("* log OnClose.txt")},
                                                              QDir::Files, QDir::Name);
        if (!autos.isEmpty() && !closes.isEmpty()) {
            std::ifstream automatic(autos.back().filePath().toStdString(), std::ios::binary);
            std::ifstream closing(closes.back().filePath().toStdString(), std::ios::binary);
            std::string a(1 << 20, '\0');
            std::string b(1 << 20, '\0');
            bool prefix = true;
            while (prefix &&
                   automatic.read(a.data(), static_cast<std::streamsize>(a.size())).gcount() > 0) {
                const auto n = static_cast<std::size_t>(automatic.gcount());
                prefix = closing.read(b.data(), static_cast<std::streamsize>(n)).gcount() ==
                             static_cast<std::streamsize>(n) &&
                         a.compare(0, n, b, 0, n) == 0;
            }
            std::size_t lines = 0;
            closing.clear();
            closing.seekg(0);
            for (std::string line; std::getline(closing, line);)
                lines += line.ends_with('\r') ? 1 : 0;
            std::printf("close's flow log %s: %.1f MB, %zu lines (the table had %zu), %s the "
                        "automatic file of %.1f MB\n",
                        closes.back().fileName().toUtf8().constData(),
                        static_cast<double>(closes.back().size()) / 1e6, lines,
                        window->EngineHost().DataLines().size(),
                        prefix ? "begins with" : "DOES NOT begin with",
                        static_cast<double>(autos.back().size()) / 1e6);
            if (!prefix || lines != window->EngineHost().DataLines().size())
                exitCode = 1;
        }
        if (withFlows != static_cast<int>(DevicesLocal.size()))
            exitCode = 1;
    }
    rig.Stop();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double days = argc > 1 ? std::atof(argv[1]) : 30.0;
    const double pace = argc > 2 ? std::atof(argv[2]) : 0.0;
    const std::string picture = argc > 3 ? argv[3] : "";
    if (!(days > 0) || days > 62 || !(pace >= 0)) {
        std::fprintf(stderr, "usage: ConsoleMonth_scenario [days] [pace] [picture.png]\n");
        return 2;
    }
    try {
        return Month(days, pace, picture);
    } catch (const TSetupFailed& failure) {
        std::fprintf(stderr, "month scenario: %s\n", failure.what());
        return 2;
    }
}
