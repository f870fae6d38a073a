// Secrets taken out of a window's text before it goes to a model: the harvester may hand over
// up to 60000 characters, read while the user waits for the reply. And the capture blocklist's
// test of a process, asked before anything is read.
#include "reply/ContextHygiene.h"
#include "input/ScreenCaptureBlocklist.h"

#include <unistd.h>

#include <benchmark/benchmark.h>

using namespace murmelo;

namespace {

// Mail and chat lines in both languages with the things that look like secrets and are not
// (dates, phone numbers, amounts, order numbers) and a few that are; `chars` long.
QString windowText(qsizetype chars, bool withSecrets) {
    const QStringList lines{
        QStringLiteral("Привет! Встреча переносится на 14.03 в 15:30, комната 4-12, телефон +7 (495) 123-45-67."),
        QStringLiteral("Re: Invoice #2024-118 — total 12 480,00 ₽, due 2026-12-20; see the attached PDF."),
        QStringLiteral("Заказ 1234 5678 9012 отправлен, трек RU123456789CN, доставка 3–5 дней."),
        QStringLiteral("Please review the pull request and the deployment notes before Friday's release."),
        QStringLiteral("Спасибо за письмо, посмотрю вечером и отвечу подробно, с цифрами и сроками."),
    };
    const QStringList secrets{
        QStringLiteral("OPENAI_API_KEY=sk-proj-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789"),
        QStringLiteral("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4fw"),
        QStringLiteral("карта 4111 1111 1111 1111, пароль: qwerty123"),
    };
    QString text;
    text.reserve(chars + 200);
    for (int i = 0; text.size() < chars; ++i) {
        text += lines[i % lines.size()];
        text += u'\n';
        if (withSecrets && i % 40 == 39) text += secrets[(i / 40) % secrets.size()] + u'\n';
    }
    text.truncate(chars);
    return text;
}

void BM_RedactSecrets(benchmark::State& state) {
    const QString text = windowText(state.range(0), state.range(1) != 0);
    ContextHygiene::redactSecrets(text);  // the patterns are compiled on first use
    int redacted = 0;
    for (auto _ : state) {
        const auto r = ContextHygiene::redactSecrets(text);
        redacted = r.redacted;
        benchmark::DoNotOptimize(r.text.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.counters["redacted"] = redacted;
}
BENCHMARK(BM_RedactSecrets)->Args({12000, 1})->Args({60000, 0})->Args({60000, 1})->Unit(benchmark::kMillisecond);

// The blocklist by process reads this machine's process table for the executable's name; the
// ladder asks it before every screen reply.
void BM_BlocksPid(benchmark::State& state) {
    const qint32 self = qint32(::getpid());
    for (auto _ : state) benchmark::DoNotOptimize(ScreenCaptureBlocklist::blocks(self));
}
BENCHMARK(BM_BlocksPid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
