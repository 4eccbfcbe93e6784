#pragma once
// The steps the console scenarios share: the clock they install, how they give up when the
// window does not take a step, and the operator's clicks and keys that configure a device.
#include "console/automation/FindControl.h"
#include "console/widgets/DeviceListView.h"
#include "console/window/GUIOrvello.h"
#include "platform/Clock.h"
#include "platform/RecordingFileDialogs.h"
#include "registry/Orvello_DeviceInfo.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace scenario {

using SteadyClock = std::chrono::steady_clock;

inline double MsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

struct TClockInstalled {
    explicit TClockInstalled(Clock& clock) { SetClock(&clock); }
    ~TClockInstalled() { SetClock(nullptr); }
    TClockInstalled(const TClockInstalled&) = delete;
    TClockInstalled& operator=(const TClockInstalled&) = delete;
};

// Thrown while setting up; unwinding stops the workers and the rig and removes the folders.
struct TSetupFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& why) {
    throw TSetupFailed(why);
}

inline void ShowTab(TFormOrvello& window, QWidget* tab) {
    QTabWidget* tabs = Control<QTabWidget>(window, "PageControl1");
    const int index = tabs->indexOf(tab);
    if (index < 0)
        Fail("a tab is missing");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      tabs->tabBar()->tabRect(index).center());
}

inline void ClickRow(TFormOrvello& window, int row) {
    TDeviceListView* list = Control<TDeviceListView>(window, "ListViewDevices");
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(item).center());
    if (list->FocusedRow() != item)
        Fail("the click did not focus row " + item->text(0).toStdString());
}

// Chooses an entry of a fluid list with the keyboard, as the operator does.
inline void ChooseFluid(QComboBox* fluids, int index) {
    fluids->setFocus();
    QTest::keyClick(fluids, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(fluids, Qt::Key_Down);
    if (fluids->currentIndex() != index)
        Fail("the fluid list did not take the choice");
}

// The gas list's row of nitrogen, which every MFC of the rig may carry.
inline int NitrogenIndex(const QComboBox& gases) {
    for (int i = 1; i < gases.count(); ++i)
        if (gases.itemText(i).startsWith(QLatin1String("N2 ")))
            return i;
    return 1;
}

inline QAction* LoadProgramEntry(const TFormOrvello& window) {
    for (QAction* entry : Control<QMenu>(window, "PopupMenuSegment")->actions())
        if (entry->text() == QLatin1String("Load Segment Program"))
            return entry;
    Fail("the segment list's menu has no entry to load a program");
}

// Configures the device of a list row through the window as the operator does (row click, a
// fluid, "Apply configuration"), then gives it program through the segment list's "Load Segment
// Program" from a file written beside the others. mfcFluid picks an MFC's fluid from its list; a
// pump takes the first. Returns the row's port.
inline std::string ConfigureWithProgram(TFormOrvello& window, ScopedRecordingFileDialogs& dialogs,
                                        int row,
                                        const std::function<int(const QComboBox&)>& mfcFluid,
                                        const QString& fileName, const std::string& program) {
    ClickRow(window, row);
    const std::string port = Control<TDeviceListView>(window, "ListViewDevices")
                                 ->topLevelItem(row)
                                 ->text(0)
                                 .toStdString();
    TDeviceInfo device;
    FindDeviceByPort(port, device);
    ShowTab(window, Control<QWidget>(window, "TabSheetConfigure"));
    if (device.DevType == dtPump) {
        ChooseFluid(Control<QComboBox>(window, "ComboBoxDeviceFluidPump"), 1);
    } else {
        QComboBox* fluids = Control<QComboBox>(window, "ComboBoxDeviceFluid");
        ChooseFluid(fluids, mfcFluid(*fluids));
    }
    QTest::mouseClick(Control<QPushButton>(window, "ButtonApplyConfiguration"), Qt::LeftButton);

    const QString path = QDir::current().absoluteFilePath(fileName);
    {
        std::ofstream file(path.toStdString(), std::ios::binary);
        file << program;
    }
    ShowTab(window, Control<QWidget>(window, "TabSheetSegment"));
    dialogs.recorder.Answer(path.toStdString());
    LoadProgramEntry(window)->trigger();

    FindDeviceByPort(port, device);
    if (!device.ThreadMFC && !device.ThreadPump)
        Fail("configuring " + port + " started no worker");
    if (device.SegmentProgram.empty())
        Fail("the program did not load on " + port);
    return port;
}

// Selects every row of the device list and starts their programs with one click. Returns how
// many devices run a program.
inline int StartEveryProgram(TFormOrvello& window) {
    TDeviceListView* list = Control<TDeviceListView>(window, "ListViewDevices");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(Control<QPushButton>(window, "ButtonSegmentProgramStart"), Qt::LeftButton);
    int running = 0;
    for (const TDeviceInfo& device : DevicesLocal)
        running += device.ControlMode == dcmSegment ? 1 : 0;
    return running;
}

} // namespace scenario
