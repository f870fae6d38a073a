#include "reply/WindowOCR.h"

#include "base/Graphemes.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "platform/MainQueue.h"
#include "platform/WindowCapture.h"
#include "input/ScreenCaptureBlocklist.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace murmelo::WindowOCR {
namespace {

// The recognition worker: captures and recognitions run here one after another, so the
// recogniser is set up once and the caller's thread is never held.
SerialQueue& worker() {
    static SerialQueue* queue = new SerialQueue;
    return *queue;
}

struct Shot {
    QImage image;
    QRectF frame;  // the window's, on screen
};

std::variant<Shot, Failure> capture(qint32 pid, const std::optional<QStringList>& titleMatching) {
    const auto chosen = chooseWindow(Workspace::shared().windowsOf(pid), titleMatching);
    if (const auto* failure = std::get_if<Failure>(&chosen)) return *failure;
    const WindowInfo& window = std::get<WindowInfo>(chosen);
    const QSize size = cappedSize(window.frame.width(), window.frame.height(), 2);
    WindowCapture::Result shot = WindowCapture::shared().capture(window.id, size);
    if (shot.image.isNull()) return Failure{Failure::captureFailed, shot.error};
    return Shot{shot.image, window.frame};
}

}  // namespace

QString Failure::description() const {
    switch (kind) {
    case captureFailed:
        return L(QStringLiteral("windowOCR.captureFailed"), QStringLiteral("Снимок окна не удался: %1$@"), {detail});
    case blockedApp:
        return L(QStringLiteral("windowOCR.blockedApp"), QStringLiteral("Снимок окна «%1$@» не делается: это менеджер паролей."),
                 {detail});
    case noPermission:
        // On X11 every window can be captured; a session that refuses is not one.
        return L(QStringLiteral("windowOCR.noPermission"),
                 QStringLiteral("Запасной путь — снимок окна — недоступен: этот сеанс рабочего стола не даёт снимать окна "
                                "других программ (нужен сеанс X11)."));
    case noWindow: return L(QStringLiteral("windowOCR.noWindow"), QStringLiteral("Не нашёл окно приложения на экране."));
    case noText: return L(QStringLiteral("windowOCR.noText"), QStringLiteral("На экране не нашлось читаемого текста."));
    case service: return detail;
    }
    return detail;
}

bool hasPermission() { return WindowCapture::shared().hasPermission(); }

bool requestPermission() { return WindowCapture::shared().requestPermission(); }

QRect documentCrop(const QRectF& window, const QRectF& region, QSize image) {
    if (window.isEmpty() || image.isEmpty() || !window.contains(region.center())) return {};
    const double sx = image.width() / window.width();
    const double sy = image.height() / window.height();
    const QRectF inside = region.intersected(window).translated(-window.topLeft());
    const QRect pixels(QPoint(int(std::floor(inside.left() * sx)), int(std::floor(inside.top() * sy))),
                       QPoint(int(std::ceil(inside.right() * sx)) - 1, int(std::ceil(inside.bottom() * sy)) - 1));
    return pixels.intersected(QRect(QPoint(0, 0), image));
}

namespace {

// A page colour's pixel: near enough that anti-aliasing at a glyph's edge still differs.
bool onPage(QRgb pixel, QRgb page) {
    return std::abs(qRed(pixel) - qRed(page)) + std::abs(qGreen(pixel) - qGreen(page)) + std::abs(qBlue(pixel) - qBlue(page)) <= 12;
}

// The longest run of indices whose share passes, as [first, last]; nothing when no index passes.
// A dip between passing indices (a line of heavy text, a highlighted selection) is bridged unless
// it holds a barrier (a row or column of the window's own chrome); without barriers to tell by,
// only dips shorter than `bridge` are.
std::optional<std::pair<int, int>> longestRun(const std::vector<double>& share, double threshold,
                                              const std::vector<bool>& barrier, int bridge) {
    std::optional<std::pair<int, int>> best, current;
    int lastPass = -1;
    bool barrierSince = false;
    for (int i = 0; i < int(share.size()); ++i) {
        if (share[size_t(i)] < threshold) {
            barrierSince = barrierSince || (!barrier.empty() && barrier[size_t(i)]);
            continue;
        }
        const bool bridged = current && (barrier.empty() ? i - lastPass <= bridge : !barrierSince);
        if (bridged) current->second = i;
        else current = std::make_pair(i, i);
        lastPass = i;
        barrierSince = false;
        if (!best || current->second - current->first > best->second - best->first) best = current;
    }
    return best;
}

// The most common colour (to 5 bits a channel) among the sampled pixels of the rows.
QRgb commonColour(const QImage& image, int firstRow, int lastRow, int step) {
    QHash<QRgb, int> counts;
    for (int y = std::max(0, firstRow); y <= std::min(lastRow, image.height() - 1); y += step)
        for (int x = 0; x < image.width(); x += step) ++counts[image.pixel(x, y) & 0xF8F8F8];
    QRgb colour = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            colour = it.key() | 0x040404;
        }
    return colour;
}

}  // namespace

QRect documentArea(const QImage& picture) {
    if (picture.isNull()) return {};
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // A sample of the columns is enough to weigh a row; every row counts.
    const int step = std::max(1, w / 480);
    const QRgb page = commonColour(image, 0, h - 1, step);
    // The window's own chrome: what its outermost rows stand on (the menu and status bars).
    QRgb chrome = commonColour(image, 0, 2, 1);
    const bool chromeKnown = !onPage(chrome, page);
    const double threshold = 0.3;
    std::vector<double> rows(size_t(h), 0.0);
    std::vector<bool> rowBarrier;
    if (chromeKnown) rowBarrier.assign(size_t(h), false);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int on = 0, bar = 0, seen = 0;
        for (int x = 0; x < w; x += step, ++seen) {
            on += onPage(line[x], page);
            bar += chromeKnown && onPage(line[x], chrome);
        }
        rows[size_t(y)] = double(on) / seen;
        if (chromeKnown) rowBarrier[size_t(y)] = bar >= seen * 0.9;
    }
    const auto rowRun = longestRun(rows, threshold, rowBarrier, std::max(2, h / 60));
    if (!rowRun) return {};
    std::vector<double> columns(size_t(w), 0.0);
    std::vector<bool> columnBarrier;
    if (chromeKnown) columnBarrier.assign(size_t(w), false);
    const int rowStep = std::max(1, (rowRun->second - rowRun->first + 1) / 480);
    for (int x = 0; x < w; ++x) {
        int on = 0, bar = 0, seen = 0;
        for (int y = rowRun->first; y <= rowRun->second; y += rowStep, ++seen) {
            const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
            on += onPage(pixel, page);
            bar += chromeKnown && onPage(pixel, chrome);
        }
        columns[size_t(x)] = double(on) / seen;
        if (chromeKnown) columnBarrier[size_t(x)] = bar >= seen * 0.9;
    }
    const auto columnRun = longestRun(columns, threshold, columnBarrier, std::max(2, w / 60));
    if (!columnRun) return {};
    const QRect area(QPoint(columnRun->first, rowRun->first), QPoint(columnRun->second, rowRun->second));
    // A block this small is a field or a label, not the document; the whole picture is no cut.
    if (area.width() < w * 0.3 || area.height() < h * 0.25) return {};
    if (area.width() >= w - 2 && area.height() >= h - 2) return {};
    return area;
}

void recognizeText(qint32 pid, const std::optional<QStringList>& titleMatching, Completion completion,
                   std::optional<QRectF> documentRegion) {
    // The blocklist asks the window list, which speaks over the main thread's X connection;
    // the meeting's speaker track asks from its worker.
    if (!MainQueue::shared().isMainThread()) {
        MainQueue::shared().post([pid, titleMatching, completion = std::move(completion), documentRegion]() mutable {
            recognizeText(pid, titleMatching, std::move(completion), documentRegion);
        });
        return;
    }
    if (ScreenCaptureBlocklist::blocks(pid)) {
        const QString name = ScreenCaptureBlocklist::appName(pid);
        logLine(QStringLiteral("OCR: снимок ") + name + QStringLiteral(" запрещён — менеджер паролей"));
        completion(std::nullopt, Failure{Failure::blockedApp, name});
        return;
    }
    if (!hasPermission()) {
        completion(std::nullopt, Failure{Failure::noPermission, {}});
        return;
    }
    worker().async([pid, titleMatching, completion = std::move(completion), documentRegion] {
        auto taken = capture(pid, titleMatching);
        if (const auto* failure = std::get_if<Failure>(&taken)) {
            completion(std::nullopt, *failure);
            return;
        }
        const Shot& shot = std::get<Shot>(taken);
        // The document first: the menu and tool bars' words are no part of what is answered.
        if (documentRegion) {
            const QRect crop = documentCrop(shot.frame, *documentRegion, shot.image.size());
            if (!crop.isEmpty()) {
                // An editor's region may hold its tab bar and find bar as well: the page within it.
                QImage document = shot.image.copy(crop);
                if (const QRect page = documentArea(document); !page.isEmpty()) document = document.copy(page);
                auto text = recognize(document);
                if (const auto* read = std::get_if<QString>(&text)) return completion(*read, std::nullopt);
                logLine(QStringLiteral("OCR: в области документа текста нет — читаю окно целиком"));
            }
        }
        // Accessibility told no place: the window's own look tells where its document is.
        if (!documentRegion) {
            const QRect area = documentArea(shot.image);
            if (!area.isEmpty()) {
                logLine(QStringLiteral("OCR: место документа по виду окна — %1x%2 с (%3, %4) из %5x%6")
                            .arg(area.width())
                            .arg(area.height())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(shot.image.width())
                            .arg(shot.image.height()));
                auto text = recognize(shot.image.copy(area));
                if (const auto* read = std::get_if<QString>(&text)) return completion(*read, std::nullopt);
                logLine(QStringLiteral("OCR: в документе по виду окна текста нет — читаю окно целиком"));
            }
        }
        auto text = recognize(shot.image);
        if (const auto* failure = std::get_if<Failure>(&text)) completion(std::nullopt, *failure);
        else completion(std::get<QString>(text), std::nullopt);
    });
}

QSize cappedSize(double width, double height, double scale) {
    double w = std::max(width * scale, 1.0);
    double h = std::max(height * scale, 1.0);
    if (w * h > maxCapturePixels) {
        const double factor = std::sqrt(maxCapturePixels / (w * h));
        return QSize(std::max(int(std::trunc(w * factor)), 1), std::max(int(std::trunc(h * factor)), 1));
    }
    return QSize(int(std::trunc(w)), int(std::trunc(h)));
}

bool matches(const QString& title, const QStringList& any) {
    if (title.isEmpty()) return false;
    const QString lower = title.toLower();
    return std::any_of(any.begin(), any.end(),
                       [&](const QString& f) { return !f.isEmpty() && lower.contains(f.toLower()); });
}

std::variant<WindowInfo, Failure> chooseWindow(const std::vector<WindowInfo>& windows,
                                               const std::optional<QStringList>& titleMatching) {
    std::vector<WindowInfo> candidates;
    for (const WindowInfo& w : windows)
        if (w.mapped && w.normal && w.frame.width() > minWindowWidth && w.frame.height() > minWindowHeight)
            candidates.push_back(w);
    if (titleMatching) {
        QStringList seen;
        std::vector<WindowInfo> matching;
        for (const WindowInfo& w : candidates) {
            if (!w.title.isEmpty()) seen.append(w.title);
            if (matches(w.title, *titleMatching)) matching.push_back(w);
        }
        if (matching.empty() && !seen.isEmpty())
            logLine(QStringLiteral("OCR: окна по заголовку нет, были: ") + seen.join(QStringLiteral(" | ")));
        candidates = std::move(matching);
    }
    if (candidates.empty()) return Failure{Failure::noWindow, {}};
    const auto area = [](const WindowInfo& w) { return w.frame.width() * w.frame.height(); };
    // max_element keeps the first of equal ones.
    return *std::max_element(candidates.begin(), candidates.end(),
                             [&](const WindowInfo& a, const WindowInfo& b) { return area(a) < area(b); });
}

// "Close enough to be one row" is not transitive, so it cannot order a sort by itself: the
// lines are first sorted top to bottom, cut into rows where a line lies a tolerance or more
// below the row's first line, and each row is then read left to right.
std::vector<RecognizedLine> ordered(std::vector<RecognizedLine> lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RecognizedLine& a, const RecognizedLine& b) { return a.midY > b.midY; });
    auto rowStart = lines.begin();
    while (rowStart != lines.end()) {
        auto rowEnd = std::find_if(rowStart, lines.end(), [&](const RecognizedLine& l) {
            return rowStart->midY - l.midY >= rowTolerance;
        });
        std::stable_sort(rowStart, rowEnd, [](const RecognizedLine& a, const RecognizedLine& b) { return a.left < b.left; });
        rowStart = rowEnd;
    }
    return lines;
}

std::variant<QString, Failure> recognize(const QImage& image) {
    TextRecognizer::Result result = TextRecognizer::shared().recognize(image);
    if (!result.error.isEmpty()) return Failure{Failure::service, result.error};
    std::vector<RecognizedLine> kept;
    for (RecognizedLine& line : result.lines)
        if (line.confidence > minConfidence) kept.push_back(std::move(line));
    QStringList texts;
    for (const RecognizedLine& line : ordered(std::move(kept))) texts.append(line.text);
    const QString text = texts.join(QLatin1Char('\n')).trimmed();
    if (graphemeCount(text) < minTextLength) return Failure{Failure::noText, {}};
    return text;
}

}  // namespace murmelo::WindowOCR
