// The small records the program keeps in its settings and the cloud's replies it decodes: the
// first byte picks the reader, the rest is what it is given. One driver for them all keeps the
// test run short; each reader is reached as the program reaches it.
#include "FuzzSupport.h"
#include "ai/CloudActionHistory.h"
#include "ai/QuickReplyResult.h"
#include "ai/ResponsesOutput.h"
#include "base/Defaults.h"
#include "cleanup/SmartCleanupScenarioStore.h"
#include "dictation/SpeechMarks.h"
#include "vocabulary/DictationLearningStore.h"

#include <QJsonDocument>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    if (size == 0) return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    Defaults defaults;  // in memory: nothing is written
    switch (data[0] % 6) {
    case 0: {
        defaults.set(QStringLiteral("cloudActionHistory.v1"), input);
        CloudActionHistory history(defaults);
        history.capture(QStringLiteral("title"), QStringLiteral("text"));
        break;
    }
    case 1: {
        defaults.set(DictationLearningStore::rulesKey, input);
        DictationLearningStore store(&defaults);
        const auto rules = store.rules();
        (void)DictationLearningStore::apply(rules, QStringLiteral("проверка текста"), std::nullopt);
        break;
    }
    case 2: {
        defaults.set(SmartCleanupScenarioStore::scenariosKey, input);
        defaults.set(SmartCleanupScenarioStore::snapshotKey, input);
        SmartCleanupScenarioStore store(&defaults);
        (void)store.confirmedScenarios();
        (void)store.snapshot();
        break;
    }
    case 3:
        (void)QuickReplyResult::decodeResponse(input);
        break;
    case 4: {
        const QJsonDocument doc = QJsonDocument::fromJson(input);
        if (doc.isObject()) {
            (void)ResponsesOutput::walk(doc.object(), ResponsesOutput::MalformedText::clears);
            (void)ResponsesOutput::walk(doc.object(), ResponsesOutput::MalformedText::skipped);
        }
        break;
    }
    case 5:
        (void)speechMarks(input);
        (void)detectedLanguage(input);
        (void)speechWorkSeconds(input, 10.0);
        break;
    }
    return 0;
}
