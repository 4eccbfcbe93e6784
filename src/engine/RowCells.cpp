/*
 * Cells offered per MFC, keyed by COM port, wait until every running MFC has a fresh one; the row
 * and its flows are then read from those cells, and the freshness marks are cleared for the next
 * row. A cell counts only while its worker and flow unit still match the device, so a reset or a
 * unit change makes it stale.
 */
#include "engine/RowCells.h"

#include "engine/DataTable.h"

#include <tuple>

namespace {

// Everything the flow in a cell was converted with; GasFlowValue is the conversion's output.
bool SameUnit(const TGasFlowDetails& a, const TGasFlowDetails& b) {
    const auto unit = [](const TGasFlowDetails& u) {
        return std::tie(u.Name, u.GasFlowMax, u.GasMolarMass, u.GasName, u.GasFlowVolumeUnit,
                        u.GasFlowType, u.GasFlowTimeUnit, u.Temperature, u.TemperatureUnit,
                        u.Pressure_BarA);
    };
    return unit(a) == unit(b);
}

} // namespace

void TRowCells::Offer(const TDeviceInfo& device, double flow, double flow_pct) {
    cells_[device.COMPort] =
        TCell{device.ThreadMFC, device.FlowUnitUser, DataRowCell(flow), flow, flow_pct, true};
}

const TRowCells::TCell* TRowCells::FreshCell(const TDeviceInfo& device) const {
    const auto found = cells_.find(device.COMPort);
    // Any mismatch, or no offer since the last row, yields null, which Row turns into a blank
    // cell.
    if (found == cells_.end() || found->second.Worker != device.ThreadMFC ||
        !found->second.SinceLastRow || !SameUnit(found->second.Unit, device.FlowUnitUser))
        return nullptr;
    return &found->second;
}

bool TRowCells::Complete(const std::vector<TDeviceInfo>& devices,
                         const std::function<bool(const TDeviceInfo&)>& notWaitedFor) const {
    // A row of blanks alone would say nothing that the gap does not.
    bool anyCell = false;
    for (const TDeviceInfo& device : devices) {
        // A device without a running worker neither holds the row back nor counts as having
        // delivered.
        if (!HasRunningMFC(device))
            continue;
        if (FreshCell(device))
            anyCell = true;
        else if (!notWaitedFor || !notWaitedFor(device))
            return false;
    }
    // False when no MFC delivered, for example when every running one is named quiet.
    return anyCell;
}

std::string TRowCells::Row(const std::vector<TDeviceInfo>& devices) const {
    std::string row;
    for (const TDeviceInfo& device : devices) {
        if (!HasDataColumn(device))
            continue;
        // A pump's column, or an MFC whose worker stopped, gets a blank so the columns stay
        // aligned with the heading.
        const TCell* cell = HasRunningMFC(device) ? FreshCell(device) : nullptr;
        row += cell ? cell->Text : DataRowBlankCell();
    }
    return row;
}

std::vector<TRowFlow> TRowCells::Flows(const std::vector<TDeviceInfo>& devices) const {
    std::vector<TRowFlow> flows;
    for (const TDeviceInfo& device : devices) {
        if (!HasDataColumn(device) || !HasRunningMFC(device))
            continue;
        if (const TCell* cell = FreshCell(device))
            flows.push_back(TRowFlow{device.COMPort, cell->Flow, cell->Flow_pct});
    }
    return flows;
}

void TRowCells::StartNextRow() {
    for (auto& [port, cell] : cells_)
        cell.SinceLastRow = false;
}
