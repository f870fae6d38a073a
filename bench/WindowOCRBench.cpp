// Recognition of a 1280 by 800 window image, drawn with text in both languages and taken at
// the capture's size (twice the points), through the real recogniser. The engine is loaded
// before the timing, as the running program loads it once. The character error rate of what
// comes back (edit distance over the drawn text, blanks collapsed) is the counter "cer": a
// faster recognition must not read worse.
#include "linux/TesseractRecognizer.h"
#include "platform/Service.h"
#include "reply/WindowOCR.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace murmelo;

namespace {

const QStringList LINES = {
    QStringLiteral("Anna: are we still meeting at three to go over the quarterly numbers?"),
    QStringLiteral("Борис: да, только перенесём на полчаса, я задерживаюсь на созвоне."),
    QStringLiteral("Anna: fine, I will book the small room and send the draft before that."),
    QStringLiteral("Борис: спасибо, захвати, пожалуйста, распечатку прошлого отчёта."),
};
constexpr int ROWS = 24;

QString drawnText() {
    QStringList rows;
    for (int row = 0; row < ROWS; ++row) rows << LINES[row % LINES.size()];
    return rows.join(QLatin1Char(' '));
}

qsizetype editDistance(const QString& a, const QString& b) {
    std::vector<qsizetype> previous(size_t(b.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j) previous[j] = qsizetype(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

double characterErrorRate(const QString& recognised) {
    const QString expected = drawnText();
    return double(editDistance(recognised.simplified(), expected)) / double(expected.size());
}

QImage windowImage() {
    const QSize size = WindowOCR::cappedSize(1280, 800, 2);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(2, 2);
    QFont font = p.font();
    font.setPointSize(11);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int row = 0; row < ROWS; ++row) p.drawText(40, 40 + row * 30, LINES[row % LINES.size()]);
    return image;
}

void BM_RecognizeWindow(benchmark::State& state) {
    linuxdesktop::TesseractRecognizer recognizer;
    ScopedService<TextRecognizer> scope(static_cast<TextRecognizer&>(recognizer));
    const QImage image = windowImage();
    recognizer.recognize(QImage(64, 64, QImage::Format_RGB32));  // loads the engine
    double cer = 1.0;
    for (auto _ : state) {
        auto text = WindowOCR::recognize(image);
        benchmark::DoNotOptimize(text);
        if (!std::holds_alternative<QString>(text)) {
            state.SkipWithError("no text recognised");
            break;
        }
        cer = characterErrorRate(std::get<QString>(text));
    }
    state.counters["cer"] = cer;
}
BENCHMARK(BM_RecognizeWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
