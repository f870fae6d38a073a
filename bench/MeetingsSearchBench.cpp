// The meetings window's search over 300 meetings, each with a transcript of about an hour
// (some 40,000 characters) and notes: the first query reads every file once, later ones
// search the cached texts. The list is filtered again at every draw, so a warm query has to
// stay well under a frame.
#include "meetings/MeetingsState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace murmelo;

namespace {

struct Store {
    QTemporaryDir dir;
    Store() {
        MeetingStore::setRootsForTesting(dir.path() + "/meetings", dir.path() + "/legacy");
        const QDateTime first = QDateTime::fromString(QStringLiteral("2026-01-01T09:00:00Z"), Qt::ISODate);
        QString line = QStringLiteral("**Собеседник** (12:34): обсудили сроки поставки и бюджет на следующий квартал\n");
        for (int i = 0; i < 300; ++i) {
            const auto folder = MeetingStore::create(first.addSecs(qint64(i) * 3600), QStringLiteral("Zoom"));
            QString transcript = QStringLiteral("# Расшифровка\n\n");
            while (transcript.size() < 40000) transcript += line;
            MeetingStore::writePrivateFile(folder->transcript(), transcript.toUtf8());
            MeetingStore::writePrivateFile(folder->notes(), QStringLiteral("# Заметки\n\n- итог встречи %1\n").arg(i).toUtf8());
        }
    }
    ~Store() { MeetingStore::setRootsForTesting(std::nullopt); }
};

// A needle that only the last meeting's notes hold: every text is searched to its end.
void BM_SearchColdCache(benchmark::State& state) {
    Store store;
    for (auto _ : state) {
        MeetingsState st;
        st.reload();
        st.query = QStringLiteral("итог встречи 299");
        benchmark::DoNotOptimize(st.visible());
    }
}
BENCHMARK(BM_SearchColdCache)->Unit(benchmark::kMillisecond);

void BM_SearchWarmCache(benchmark::State& state) {
    Store store;
    MeetingsState st;
    st.reload();
    st.query = QStringLiteral("итог встречи 299");
    st.visible();
    for (auto _ : state) benchmark::DoNotOptimize(st.visible());
}
BENCHMARK(BM_SearchWarmCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
