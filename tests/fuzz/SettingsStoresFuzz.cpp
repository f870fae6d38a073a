// The stores kept in the settings file, read from it as the program reads them: the file is
// loaded, then each store reads its own key (quick-action usage, reply profiles, the welcome
// experiment's record, cloud action history, learned dictation rules, clean-up scenarios).
#include "FuzzSupport.h"
#include "ai/CloudActionHistory.h"
#include "ai/QuickActionUsageStore.h"
#include "base/Defaults.h"
#include "cleanup/SmartCleanupScenarioStore.h"
#include "onboarding/OnboardingMagicExperiment.h"
#include "reply/ReplyProfiles.h"
#include "vocabulary/DictationLearningStore.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::root() + "/Murmelo/defaults.json";
    fuzz::writeFile(path, fuzz::bytes(data, size));
    {
        Defaults d(path);
        Defaults::install(&d);
        for (const bool editable : {false, true}) {
            QuickActionSelection selection;
            selection.text = QStringLiteral("hello");
            selection.category = QuickActionAppCategory::mail;
            selection.isEditable = editable;
            (void)QuickActionUsageStore(d).primaryActions(selection);
        }
        (void)ReplyProfiles::resolve(QStringLiteral("org.example.mail"), QuickActionAppCategory::mail);
        (void)ReplyProfiles::stored(QStringLiteral("org.example.mail"));
        (void)ReplyProfiles::appsWithOwnProfile();
        (void)OnboardingMagicExperiment(&d, [] { return 1.0e9; }, [] { return qint64(7); }).record();
        (void)CloudActionHistory(d).items;
        (void)DictationLearningStore(&d).rules();
        SmartCleanupScenarioStore scenarios(&d);
        (void)scenarios.confirmedScenarios();
        (void)scenarios.snapshot();
        Defaults::install(nullptr);
        // Set-aside copies would pile up over a run.
        if (!d.setAsidePath().isEmpty()) QFile::remove(d.setAsidePath());
    }
    QFile::remove(path);
    return 0;
}
