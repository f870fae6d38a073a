// The word decision runs at every word boundary inside the event tap's callback, so it must
// stay within a keystroke's time: target p99 under 0.5 ms a word, over the real model files,
// the Russian word tables and Debian's Hunspell dictionaries. The words are the typed column
// of the switcher's phrase table, right and wrongly typed, each decided in its phrase's context.
// Run three times: with the Russian word tables read from their text files into memory (the
// form they had before the word-set files) and mapped from the word-set files, both with the
// words' spelling asked of Hunspell's dictionaries; then with the tables mapped and the
// spelling answered from the spelling sets ("ru_RU.spell", "en_US.spell"). Last, the first
// word of each phrase right after the process gave its idle pages back, beside the same words
// with everything resident. The words are decided on a thread that asks for prompt wake-ups, as
// the program's main thread does, so that a loaded machine's busy programs weigh on them as
// they weigh on the program's.
#include "SwitcherBenchSetup.h"
#include "base/DevPaths.h"
#include "layout/LayoutBoundaryDecision.h"
#include "layout/LayoutGates.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutMaps.h"
#include "linux/HunspellSpellChecker.h"
#include "linux/PromptWakeups.h"
#include "linux/ResidentPages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

using namespace murmelo;

namespace {

QString modelsDir() { return murmeloSourceRoot() + QStringLiteral("/resources/layout-models"); }

// Phrases as lists of words.
std::vector<QStringList> phrases() {
    QFile f(murmeloSourceRoot() + QStringLiteral("/app/layout/LayoutPhrases.tsv"));
    std::vector<QStringList> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        out.push_back(line.section(QLatin1Char('\t'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    return out;
}

// The switcher as the program runs it, over the given word tables and spelling answers.
struct Switcher {
    QTemporaryDir dir;
    QString tables = modelsDir();
    std::optional<bench::SwitcherServices> services;
    std::optional<LayoutLexicons> lex;
    bench::NoPolish polish;
    bench::NoDictation dictation;
    SwitchSoundEffects sound;
    std::optional<LayoutEngineParts> parts;
    int converted = 0;

    Switcher(bool mapped, bool spellingSets) {
        linuxdesktop::askForPromptWakeups();
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
        if (!mapped) {
            tables = dir.filePath(QStringLiteral("text-tables"));
            QDir().mkpath(tables);
            for (const char* name : {"ru_freq.tsv", "ru_open.tsv", "ru_typos.tsv"})
                QFile::copy(QDir(modelsDir()).filePath(QLatin1String(name)), QDir(tables).filePath(QLatin1String(name)));
        }
        services.emplace();
        static HunspellSpellChecker hunspell;
        static HunspellSpellChecker sets{{QStringLiteral("/usr/share/hunspell")}, {modelsDir()}};
        SpellChecker::install(spellingSets ? &sets : &hunspell);
        lex.emplace(tables, LayoutSwitcherRules{});
        lex->loadSpellIfNeeded();
        parts.emplace(polish, dictation, sound, &*lex);
        LayoutSwitcher& engine = parts->engine;
        for (const QString& code : LayoutMaps::layoutOrder()) {
            if (auto m = NgramModel::load(modelsDir() + QLatin1Char('/') + code + QStringLiteral(".json")))
                engine.models.insert_or_assign(code, std::move(*m));
        }
        engine.loaded = true;
        // Corrections are counted, not typed.
        engine.correctionSink = [this](const LayoutSwitcher::CorrectionEvent&) { ++converted; };
    }

    // Each phrase from a clean buffer; before is called ahead of each phrase, untimed; the
    // times of the words (or of each phrase's first word only) go to perWordUs.
    template <typename Before>
    void run(std::vector<double>* perWordUs, bool firstWordsOnly, Before before) {
        LayoutSwitcher& engine = parts->engine;
        QElapsedTimer t;
        for (const QStringList& words : table) {
            before();
            engine.recentLang.reset();
            engine.setPrevWord(QString());
            for (int i = 0; i < words.size(); ++i) {
                t.start();
                benchmark::DoNotOptimize(
                    parts->decision->consider(words[i], QLatin1Char(' '), LayoutSwitcher::BufStart::clean, false));
                if (perWordUs && (!firstWordsOnly || i == 0)) perWordUs->push_back(double(t.nsecsElapsed()) / 1e3);
            }
        }
    }

    const std::vector<QStringList> table = phrases();
};

void BM_BoundaryDecision(benchmark::State& state) {
    const bool mapped = state.range(0) == 1;
    const bool spellingSets = state.range(1) == 1;
    state.SetLabel(std::string(mapped ? "word-set files" : "text tables") +
                   (spellingSets ? ", spelling sets" : ", Hunspell"));
    Switcher switcher(mapped, spellingSets);
    const auto nothing = [] {};
    switcher.run(nullptr, false, nothing);  // opens the Hunspell dictionaries or maps the sets

    std::vector<double> perWordUs;
    for (auto _ : state) {
        perWordUs.clear();
        switcher.converted = 0;
        for (int i = 0; i < 20; ++i) switcher.run(&perWordUs, false, nothing);
    }
    state.counters["words"] = double(perWordUs.size());
    state.counters["converted"] = switcher.converted;
    bench::reportLatency(state, perWordUs);
}
BENCHMARK(BM_BoundaryDecision)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// The first word after the running program gave its idle pages back (after the start, after a
// window closed): its code and tables come back from the page cache as it runs. Beside it the
// same first words with everything resident. The program gives them back on a pool thread while
// its main thread waits for keys; here too, and the words are decided once it is done.
void BM_FirstDecisionAfterRelease(benchmark::State& state) {
    const bool release = state.range(0) == 1;
    state.SetLabel(release ? "pages given back before each phrase" : "resident");
    Switcher switcher(true, true);
    switcher.run(nullptr, false, [] {});
    std::vector<double> firstWordsUs;
    double releaseMs = 0;
    int releases = 0;
    for (auto _ : state) {
        firstWordsUs.clear();
        switcher.run(&firstWordsUs, true, [&] {
            if (!release) return;
            std::thread([&] {
                QElapsedTimer t;
                t.start();
                linuxdesktop::releaseIdlePages();
                releaseMs += double(t.nsecsElapsed()) / 1e6;
                ++releases;
            }).join();
        });
    }
    state.counters["words"] = double(firstWordsUs.size());
    if (releases) state.counters["release_ms"] = releaseMs / releases;
    bench::reportLatency(state, firstWordsUs);
}
BENCHMARK(BM_FirstDecisionAfterRelease)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
