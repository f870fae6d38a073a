#pragma once
// A local corrector the program counts as installed: the stand-in program as its engine and
// the model's files in the test's home, so that the switches that need a corrector work.
#include "StandIns.h"
#include "TestFiles.h"
#include "platform/Service.h"
#include "vocabulary/CorrectorManager.h"

namespace murmelo::e2e {

struct InstalledCorrector {
    explicit InstalledCorrector(const QString& root) : manager(config(root)) {}

    static CorrectorManager::Config config(const QString& root) {
        const QString models = root + QStringLiteral("/corrector-models");
        const QString dir = models + u'/' + QLatin1String(CORRECTOR_MODEL_DIRNAME);
        test::writeFile(dir + QStringLiteral("/model.bin"), "w");
        test::writeFile(dir + QStringLiteral("/tokenizer.json"), "{}");
        CorrectorManager::Config c;
        c.modelsDir = models;
        c.logPath = root + QStringLiteral("/corrector.log");
        c.engine = [] { return std::optional(CorrectorEngine::bundled(test::toolPath("murmelo-corrector-stand-in"))); };
        return c;
    }

    CorrectorManager manager;
    ScopedService<CorrectorManager> scope{manager};
};

}  // namespace murmelo::e2e
