#include "diagnostics/DiagnosticsSeam.h"

#include "diagnostics/Death.h"
#include "diagnostics/Health.h"
#include "diagnostics/MainStallWatch.h"
#include "diagnostics/Orphans.h"

#include <QThreadPool>

namespace murmelo {

DiagnosticsSeam::DiagnosticsSeam() {
    installQuitSignals = [] { murmelo::installQuitSignals(); };
    installDeathLogging = [] { murmelo::installDeathLogging(); };
    orphansSweep = [] { Orphans::sweep(); };
    // The repeating pulses walk /proc on a pool thread, which ends when idle.
    healthStart = [] {
        Health::start([](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
    };
    mainStallWatchStart = [] { MainStallWatch::start(); };
    mainStallWatchStop = [] { MainStallWatch::stop(); };
}

}  // namespace murmelo
