/*
 * Tracks, per COM port, the running worker, its last answer stamp and since when that stamp has
 * stood still. Check rebuilds this map on every call, warns once when a stamp stands still past
 * QuietLimit and logs when it moves again. NamedQuiet reads the map between checks.
 */
#include "engine/StatusWatch.h"

#include "mfc/AlicatMFCThread.h"
#include "pump/PSD4_Thread.h"

bool AnswerStamp(const TDeviceInfo& device, const void*& worker, double& stamp) {
    // The MFC worker is checked first, so a device with both reports the MFC's status time.
    if (device.ThreadMFC && !device.ThreadMFC->GUIIn.IsTerminated) {
        worker = device.ThreadMFC;
        stamp = device.ThreadMFC->GUIIn.DeviceStatus.DataTime;
        return true;
    }
    if (device.ThreadPump && !device.ThreadPump->GUIIn.IsTerminated) {
        worker = device.ThreadPump;
        stamp = device.ThreadPump->GUIIn.AnswerTime;
        return true;
    }
    return false;
}

std::string NoStatusLine(const std::string& port, int quiet_s) {
    return "No status from " + port + " for " + std::to_string(quiet_s) +
           " s: the device does not answer, its flow is not known";
}

std::string StatusAgainLine(const std::string& port) {
    return "Status from " + port + " again";
}

void TStatusWatch::Check(const std::vector<TDeviceInfo>& devices, TimePoint now,
                         const std::function<void(const std::string&)>& log,
                         const std::function<void(const std::string&)>& warn) {
    // Without warn, warnings go to log as well.
    const auto& warning = warn ? warn : log;
    // The first check never counts as held; checks 5 s apart exceed GapLimit of 3 s, so this check
    // restarts every count instead of adding 5 s of quiet.
    const bool held = lastCheck_ != TimePoint{} && now - lastCheck_ > GapLimit;
    lastCheck_ = now;
    // Built fresh, so devices gone from the list or without a running worker drop out of the
    // watch.
    std::map<std::string, TSeen> seen;
    for (const TDeviceInfo& device : devices) {
        const void* worker = nullptr;
        double dataTime = 0;
        if (!AnswerStamp(device, worker, dataTime))
            continue;
        const auto known = seen_.find(device.COMPort);
        // A new port or a replaced worker starts unreported from now.
        if (known == seen_.end() || known->second.Worker != worker) {
            seen[device.COMPort] = TSeen{worker, dataTime, now, false};
            continue;
        }
        TSeen entry = known->second;
        if (dataTime != entry.DataTime) {
            if (entry.Reported)
                log(StatusAgainLine(device.COMPort));
            entry = TSeen{worker, dataTime, now, false};
        } else if (held || dataTime == 0) {
            // Held hand-overs brought nothing, and before its first status a controller is
            // still being initialised (a pump, before its first answer to its worker).
            entry.Since = now;
        } else if (!entry.Reported && now - entry.Since > QuietLimit) {
            entry.Reported = true;
            // Reported stays true until the stamp moves, so the warning goes out once per silence.
            warning(NoStatusLine(device.COMPort, static_cast<int>(QuietLimit.count())));
        }
        seen[device.COMPort] = entry;
    }
    seen_ = std::move(seen);
}

bool TStatusWatch::NamedQuiet(const TDeviceInfo& device) const {
    const auto known = seen_.find(device.COMPort);
    if (known == seen_.end() || !known->second.Reported)
        return false;
    const void* worker = nullptr;
    double stamp = 0;
    return AnswerStamp(device, worker, stamp) && worker == known->second.Worker &&
           stamp == known->second.DataTime;
}
