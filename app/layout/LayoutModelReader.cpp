#include "layout/LayoutModelReader.h"

#include "base/Bundle.h"
#include "base/Defaults.h"
#include "base/DevPaths.h"
#include "base/Log.h"
#include "base/OrderlyQuit.h"
#include "layout/KeyboardTruth.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutModelFiles.h"
#include "layout/LayoutMaps.h"
#include "layout/LayoutSeedWords.h"
#include "layout/LayoutSwitcher.h"
#include "platform/MainQueue.h"

#include <QFileInfo>

namespace murmelo {

namespace {

// Shortest exact decimal form (0.5 as 0.5, 1 as 1).
QString shortestNumber(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

}  // namespace

LayoutModelReader::~LayoutModelReader() {
    alive_.reset();
    join();
}

QString LayoutModelReader::defaultFolder() {
    const auto dev = murmeloRepoPath(QStringLiteral("layout/models"));
    if (dev && QFileInfo::exists(*dev)) return *dev;
    const QString resources = Bundle::resourcesPath();
    if (!resources.isEmpty() && QFileInfo(resources).isDir()) return resources + QStringLiteral("/layout-models");
    return dev.value_or(resources + QStringLiteral("/layout-models"));
}

LayoutModelFiles LayoutModelReader::read(const QString& dir) { return LayoutModelFiles::read(dir, LayoutMaps::layoutOrder()); }

void LayoutModelReader::readNow() {
    if (engine_.loaded) return;
    install(read(engine_.modelsDir));
}

void LayoutModelReader::readInBackground(bool joinAtQuit) {
    if (engine_.loaded || reading_) return;
    reading_ = true;
    join();
    std::weak_ptr<int> alive = alive_;
    // The callback outlives a reader that is gone by then.
    if (joinAtQuit && !joinedAtQuit_) {
        joinedAtQuit_ = true;
        OrderlyQuit::addFlushCallback([this, alive] {
            if (!alive.expired()) join();
        });
    }
    const int installs = installs_;
    worker_ = std::thread([this, alive, installs, dir = engine_.modelsDir] {
        auto files = std::make_shared<LayoutModelFiles>(read(dir));
        MainQueue::shared().post([this, alive, installs, files] {
            if (alive.expired()) return;
            reading_ = false;
            // Loaded meanwhile (the setting switched on, say): that reading stands.
            if (installs_ != installs || engine_.loaded) return;
            install(std::move(*files));
        });
    });
}

void LayoutModelReader::join() {
    if (worker_.joinable()) worker_.join();
}

void LayoutModelReader::install(LayoutModelFiles&& files) {
    ++installs_;
    for (const QString& fault : files.faults) logLine(fault);
    LayoutSwitcher& e = engine_;
    e.models = std::move(files.models);
    const Defaults& stored = Defaults::shared();
    e.exceptions = stored.stringSetValue(LayoutSwitcher::EXC_KEY);
    e.learnedNames = stored.stringSetValue(LayoutSwitcher::NAMES_KEY);
    e.brandsSeen = stored.stringSetValue(LayoutSwitcher::BRANDS_KEY);
    e.loaded = !e.models.empty();
    // The layouts' key data is read here, not by the first key the person types.
    if (e.loaded) KeyboardTruth::prepare();
    // The word tables and spell checkers load on a worker, so the first typed word never
    // waits for them; loading happens once per process.
    LayoutLexicons::shared().startLoadingInBackground();
    QStringList codes;
    for (const auto& [code, model] : e.models) codes.append(QLatin1Char('"') + code + QLatin1Char('"'));
    logLine(QStringLiteral("layout: модели [%1] порог %2 (калибр %3) сид %4 + выучено %5 имён %6 loaded=%7")
                .arg(codes.join(QStringLiteral(", ")), shortestNumber(e.boundaryGates.normal),
                     shortestNumber(files.calibration))
                .arg(layoutExceptionSeed().size())
                .arg(e.exceptions.size())
                .arg(e.learnedNames.size())
                .arg(e.loaded ? QStringLiteral("true") : QStringLiteral("false")));
}

}  // namespace murmelo
