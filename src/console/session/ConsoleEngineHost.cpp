/*
 * Connects the engine to the console view. Log text and warnings go to the view, and each device
 * gets a flow curve and a program curve on the chart. Data-table lines go both to a bounded
 * on-screen pane and to an in-memory list that the flow-log saver writes out. Curves are kept in
 * the device records by COM port, created on first use and restyled on every request. dataLines_
 * and hasContent_ are shared by the table methods and the saver: ClearDataTable starts a new
 * table, and each SaveFlowLog drops the lines the saver already has on disk.
 */
#include "console/session/ConsoleEngineHost.h"

#include "console/widgets/BoundedPane.h"
#include "console/widgets/Chart.h"
#include "console/widgets/DeviceColors.h"
#include "console/widgets/Lamp.h"
#include "engine/DataTable.h"
#include "platform/Clock.h"
#include "program/UnitUtils.h"
#include "registry/Orvello_DeviceInfo.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScrollBar>

// The saver's lambda captures this, so every message the saver reports goes to this host's view
// log.
TConsoleEngineHost::TConsoleEngineHost(TConsoleEngineView view, TDeviceRecords& records,
                                       const std::string& logFolder)
    : view_(std::move(view)), records_(records),
      saver_(logFolder, [this](const std::string& line) { view_.Log(line); }) {}

void TConsoleEngineHost::StyleCurve(TChartCurve& curve, const TDeviceInfo& device) const {
    curve.SetColor(DeviceQColor(device.Color));
    curve.SetSymbol(ChartSymbolOf(device.DevType));
    // Devices of different sets share colours and symbols: the tip and the legend name them.
    curve.SetName(QString::fromStdString(device.COMPort + " - " + device.NameRole) +
                  (curve.IsProgram() ? QStringLiteral(" (program)") : QStringLiteral(" (flow)")));
}

// The ShowPrograms check sets visibility only when the curve is created. Style and name are
// reapplied on every call, so a changed colour, device type, port or role shows at once.
TChartCurve* TConsoleEngineHost::SegmentCurve(const TDeviceInfo& device) {
    TDeviceObjects& objects = records_.Objects(device.COMPort);
    if (!objects.SerieSegment) {
        objects.SerieSegment =
            view_.Chart->AddCurve(DeviceQColor(device.Color), ChartSymbolOf(device.DevType), true);
        objects.SerieSegment->SetVisible(view_.ShowPrograms->isChecked());
    }
    StyleCurve(*objects.SerieSegment, device);
    return objects.SerieSegment;
}

// Same pattern as SegmentCurve, with visibility taken from the ShowFlows check at creation and the
// curve marked as a flow rather than a program.
TChartCurve* TConsoleEngineHost::FlowCurve(const TDeviceInfo& device) {
    TDeviceObjects& objects = records_.Objects(device.COMPort);
    if (!objects.SerieFlow) {
        objects.SerieFlow =
            view_.Chart->AddCurve(DeviceQColor(device.Color), ChartSymbolOf(device.DevType), false);
        objects.SerieFlow->SetVisible(view_.ShowFlows->isChecked());
    }
    StyleCurve(*objects.SerieFlow, device);
    return objects.SerieFlow;
}

void TConsoleEngineHost::FlowSerie(TDeviceInfo& device, double x, double y, bool clear) {
    // Idle devices get neither points nor a curve.
    if (device.ControlMode == dcmIdle)
        return;
    TChartCurve* curve = FlowCurve(device);
    // With clear set the curve is emptied and x and y are ignored.
    if (clear)
        curve->Clear();
    else
        curve->AddXY(x, y);
    records_.Attach(device);
    // The record given may be a copy; the list's entry learns of a new curve as well.
    const int index = IndexOfDevice(device.COMPort);
    if (index >= 0)
        records_.Attach(DevicesLocal[static_cast<std::size_t>(index)]);
}

// Heading lines are written to the pane and the list alike, and hasContent_ is set even before any
// row has come.
void TConsoleEngineHost::DataTableColumns() {
    for (std::string& line : DataTableHeading(DevicesLocal)) {
        AppendToBoundedPane(*view_.DataPane, QString::fromStdString(line), DataPaneLines);
        dataLines_.push_back(std::move(line));
    }
    hasContent_ = true;
}

void TConsoleEngineHost::AppendDataLine(const std::string& line) {
    dataLines_.push_back(line);
    // Blank lines are kept in the list but do not by themselves make the table count as having
    // content.
    if (!Trim(line).empty())
        hasContent_ = true;
    QPlainTextEdit& memo = *view_.DataPane;
    // The position is read before the append, so with AutoScroll off the reader stays on the lines
    // they were looking at.
    const int keepScroll = memo.verticalScrollBar()->value();
    AppendToBoundedPane(memo, QString::fromStdString(line), DataPaneLines);
    if (view_.AutoScroll->isChecked())
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    else
        memo.verticalScrollBar()->setValue(keepScroll);
}

void TConsoleEngineHost::DataRowAdded(const TDataRowValues& row) {
    if (view_.RowAdded)
        view_.RowAdded(row);
}

void TConsoleEngineHost::ClearDataTable() {
    // A save still in flight keeps its own copy of the lines.
    dataLines_ = TFlowLogLines();
    saver_.NewTable();
    hasContent_ = false;
    view_.DataPane->clear();
}

// The save's result is dropped here; callers that need it use SaveFlowLog.
void TConsoleEngineHost::FlowDataSave(bool force, const std::string& suffix) {
    SaveFlowLog(force, suffix);
}

bool TConsoleEngineHost::SaveFlowLog(bool force, const std::string& suffix,
                                     const std::function<bool()>& serve) {
    // Only failures and late saves are told here, and the operator must not miss them.
    const bool saved = saver_.Save(
        dataLines_, hasContent_, force, suffix, GetClock().Now(),
        [this](const std::string& text) { view_.Warn(text); }, serve);
    // Rows safely in the automatic flow log need not stay in memory for a month: a save of the
    // whole table takes them from there.
    dataLines_.ForgetBefore(saver_.Saver().LinesOnDisk());
    return saved;
}

bool TConsoleEngineHost::SettleFlowLog() {
    return saver_.Settle([this](const std::string& text) { view_.Warn(text); });
}

// Scans only the lines the saver does not yet have on disk and returns the time of the first that
// yields one. The result is empty when every line is on disk or none gives a time.
std::string TConsoleEngineHost::FirstRowNotOnDisk() const {
    std::string time;
    dataLines_.ForEachFrom(saver_.LinesOnDisk(), [&time](const std::string& line) {
        if (time.empty())
            time = DataRowTime(line);
    });
    return time;
}

void TConsoleEngineHost::MemoSegmentsUpdate() {
    view_.UpdateSegmentsPane();
}

void TConsoleEngineHost::MM(const std::string& message) {
    view_.Log(message);
}

void TConsoleEngineHost::SwitchEngineLed(bool on) {
    // Without a lamp there is nothing to switch.
    if (TLamp* lamp = view_.EngineLed())
        lamp->ChangeValue(on);
}
