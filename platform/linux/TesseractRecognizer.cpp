#include "linux/TesseractRecognizer.h"

#include <tesseract/capi.h>

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <dlfcn.h>
#include <vector>

namespace murmelo::linuxdesktop {

// The entry points of the library's C interface, found in the loaded library.
struct TesseractRecognizer::Api {
    void* handle = nullptr;
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorDelete) iteratorDelete = nullptr;
    decltype(&TessResultIteratorGetPageIterator) pageIterator = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorConfidence) confidence = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPIAnalyseLayout) analyseLayout = nullptr;
    decltype(&TessPageIteratorDelete) pageIteratorDelete = nullptr;
    decltype(&TessPageIteratorCopy) pageIteratorCopy = nullptr;
    decltype(&TessPageIteratorNext) pageNext = nullptr;
    decltype(&TessPageIteratorIsAtFinalElement) isAtFinalElement = nullptr;
    decltype(&TessPageIteratorBaseline) baseline = nullptr;

    // Every entry point or nothing; the error names what was missing.
    static Api* load(const QString& library, QString* error) {
        const QByteArray name = QFile::encodeName(library);
        void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            *error = QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        auto* api = new Api;
        api->handle = handle;
        bool complete = true;
        const auto find = [&](auto& entry, const char* symbol) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(handle, symbol));
            if (!entry && complete) {
                complete = false;
                *error = QStringLiteral("нет функции %1 в %2").arg(QString::fromLatin1(symbol), library);
            }
        };
        find(api->create, "TessBaseAPICreate");
        find(api->destroy, "TessBaseAPIDelete");
        find(api->init, "TessBaseAPIInit2");
        find(api->end, "TessBaseAPIEnd");
        find(api->setPageSegMode, "TessBaseAPISetPageSegMode");
        find(api->setVariable, "TessBaseAPISetVariable");
        find(api->setImage, "TessBaseAPISetImage");
        find(api->setSourceResolution, "TessBaseAPISetSourceResolution");
        find(api->recognize, "TessBaseAPIRecognize");
        find(api->clear, "TessBaseAPIClear");
        find(api->iterator, "TessBaseAPIGetIterator");
        find(api->iteratorDelete, "TessResultIteratorDelete");
        find(api->pageIterator, "TessResultIteratorGetPageIterator");
        find(api->next, "TessResultIteratorNext");
        find(api->text, "TessResultIteratorGetUTF8Text");
        find(api->confidence, "TessResultIteratorConfidence");
        find(api->boundingBox, "TessPageIteratorBoundingBox");
        find(api->deleteText, "TessDeleteText");
        find(api->analyseLayout, "TessBaseAPIAnalyseLayout");
        find(api->pageIteratorDelete, "TessPageIteratorDelete");
        find(api->pageIteratorCopy, "TessPageIteratorCopy");
        find(api->pageNext, "TessPageIteratorNext");
        find(api->isAtFinalElement, "TessPageIteratorIsAtFinalElement");
        find(api->baseline, "TessPageIteratorBaseline");
        if (!complete) {
            ::dlclose(handle);
            delete api;
            return nullptr;
        }
        return api;
    }
};

namespace {

// Debian builds the engine with OpenMP, whose threads spin while they wait for each other: on
// a busy desktop a recognition then takes half a minute instead of a second or two. Every
// parallel region of the process runs on one thread instead (nothing else here uses OpenMP).
// The runtime reads its environment only when it loads, so the limit is set through its
// interface, found among the engine's own dependencies.
void runOpenMPSerially(void* engineLibrary) {
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(::dlsym(engineLibrary, "omp_set_max_active_levels"))) set(0);
}

// A text line the layout analysis found, in the pixels of the image it was found in.
struct FoundLine {
    QRect box;
    bool cyrillicLooking = false;
    int margin = 0;   // background around it in the stack, on every side
    int slotTop = 0;  // the top of its place in the stack
    int slotHeight() const { return box.height() + 2 * margin; }
};

// Latin lower case is full of letters that rise above the others (b, d, f, h, k, l, t), Cyrillic
// lower case has almost none (б): a line whose shapes nearly all keep to one height above the
// baseline is Russian before anything is read. Lines too short to tell count as not Russian.
bool looksCyrillic(std::vector<int> heights) {
    if (heights.size() < 8) return false;
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const double common = *middle;
    if (common <= 0) return false;
    const auto tall = std::count_if(heights.begin(), heights.end(), [&](int h) { return h > 1.25 * common; });
    return double(tall) < 0.15 * double(heights.size());
}

// What the engine takes around a line's box when it reads the line in place: a full stop the
// layout left out of the line stays with it.
constexpr int LINE_PADDING = 4;

// The text lines of the page set on the engine (of the given size), in reading order, each
// with its script guessed from the heights of its shapes above its baseline.
std::vector<FoundLine> findLines(const TesseractRecognizer::Api& api, tesseract::TessBaseAPI* engine, QSize page) {
    std::vector<FoundLine> lines;
    TessPageIterator* it = api.analyseLayout(engine);
    if (!it) return lines;
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!api.boundingBox(it, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) || right <= left || bottom <= top)
            continue;
        std::vector<int> heights;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (api.baseline(it, tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
            TessPageIterator* shape = api.pageIteratorCopy(it);
            do {
                int l = 0, t = 0, r = 0, b = 0;
                if (!api.boundingBox(shape, tesseract::RIL_SYMBOL, &l, &t, &r, &b)) continue;
                const double x = (l + r) / 2.0;
                const double base = x2 == x1 ? y1 : y1 + double(y2 - y1) * (x - x1) / double(x2 - x1);
                heights.push_back(int(std::lround(base - t)));
            } while (!api.isAtFinalElement(shape, tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL) &&
                     api.pageNext(shape, tesseract::RIL_SYMBOL));
            api.pageIteratorDelete(shape);
        }
        FoundLine line;
        line.box = QRect(left - LINE_PADDING, top, right - left + 2 * LINE_PADDING, bottom - top)
                       .intersected(QRect(QPoint(0, 0), page));
        line.cyrillicLooking = looksCyrillic(std::move(heights));
        lines.push_back(line);
    } while (api.pageNext(it, tesseract::RIL_TEXTLINE));
    api.pageIteratorDelete(it);
    return lines;
}

// The most common grey on the line's edge: what its text stands on, light or dark.
int edgeBackground(const QImage& gray, const QRect& box) {
    int counts[256] = {};
    const auto count = [&](int x, int y) { ++counts[gray.constScanLine(y)[x]]; };
    for (int x = box.left(); x <= box.right(); ++x) {
        count(x, box.top());
        count(x, box.bottom());
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        count(box.left(), y);
        count(box.right(), y);
    }
    return int(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
}

// The lines one under another, in the given order, each on its own background and its margin
// apart from its neighbours; fills in each line's place.
QImage stack(const QImage& gray, std::vector<FoundLine>& lines, const std::vector<size_t>& order) {
    int width = 1, height = 0;
    for (size_t i : order) {
        FoundLine& line = lines[i];
        line.slotTop = height;
        height += line.slotHeight();
        width = std::max(width, line.box.width() + 2 * line.margin);
    }
    QImage stacked(width, std::max(height, 1), QImage::Format_Grayscale8);
    QPainter painter(&stacked);
    for (size_t i : order) {
        const FoundLine& line = lines[i];
        const int background = edgeBackground(gray, line.box);
        painter.fillRect(0, line.slotTop, width, line.slotHeight(), QColor(background, background, background));
        painter.drawImage(QPoint(line.margin, line.slotTop + line.margin), gray, line.box);
    }
    return stacked;
}

// A page of many lines is read as several stacks: the engine's box coordinates are 16-bit, and
// the copies it makes of a stack stay a few megabytes.
constexpr int MAX_STACK_HEIGHT = 8000;

// Every line the engine read, with its box in the engine's image.
template <typename Place>
void collectLines(const TesseractRecognizer::Api& api, tesseract::TessBaseAPI* engine, Place place,
                  std::vector<RecognizedLine>* out) {
    tesseract::ResultIterator* it = api.iterator(engine);
    if (!it) return;
    do {
        char* text = api.text(it, tesseract::RIL_TEXTLINE);
        int left = 0, top = 0, right = 0, bottom = 0;
        const bool boxed = api.boundingBox(api.pageIterator(it), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        const QString line = text ? QString::fromUtf8(text).trimmed() : QString();
        if (text) api.deleteText(text);
        if (!boxed || line.isEmpty()) continue;
        RecognizedLine recognized;
        recognized.text = line;
        recognized.confidence = api.confidence(it, tesseract::RIL_TEXTLINE) / 100.0;
        if (place(left, top, right, bottom, &recognized)) out->push_back(recognized);
    } while (api.next(it, tesseract::RIL_TEXTLINE));
    api.iteratorDelete(it);
}

}  // namespace

TesseractRecognizer::TesseractRecognizer(QString library) : library_(std::move(library)) {}

TesseractRecognizer::~TesseractRecognizer() {
    idleTimer_.cancel();
    // The library stays loaded: its OpenMP threads may outlive the engine.
    releaseEngine();
    delete api_;
}

void TesseractRecognizer::releaseEngine() {
    if (!engine_) return;
    api_->end(engine_);
    api_->destroy(engine_);
    engine_ = nullptr;
}

bool TesseractRecognizer::isWarm() {
    std::lock_guard lock(lock_);
    return engine_ != nullptr;
}

void TesseractRecognizer::armIdleTimer(std::uint64_t use) {
    idleTimer_.cancel();
    std::weak_ptr<TesseractRecognizer*> weak = self_;
    idleTimer_ = MainQueue::shared().after(IDLE_SECONDS, [weak, use] {
        if (const auto self = weak.lock()) (*self)->releaseIfIdle(use);
    });
}

void TesseractRecognizer::releaseIfIdle(std::uint64_t use) {
    std::lock_guard lock(lock_);
    // A recognition since the timer was armed has armed its own.
    if (uses_ != use) return;
    releaseEngine();
}

bool TesseractRecognizer::setUp() {
    if (engine_) return true;
    if (!initError_.isEmpty()) return false;
    // After an idle release the library is still loaded: only the engine is made again.
    QString why;
    if (!api_) api_ = Api::load(library_, &why);
    if (!api_) {
        initError_ = QStringLiteral("распознавание текста не запустилось: библиотека tesseract не загрузилась (") + why +
                     QStringLiteral(")");
        return false;
    }
    runOpenMPSerially(api_->handle);
    tesseract::TessBaseAPI* engine = api_->create();
    // Only the LSTM models are installed; naming the engine keeps the legacy one from being tried.
    if (api_->init(engine, nullptr, "eng+rus", tesseract::OEM_LSTM_ONLY) != 0) {
        api_->destroy(engine);
        initError_ = QStringLiteral("распознавание текста не запустилось: нет языковых данных eng и rus для tesseract");
        return false;
    }
    // Its notes (the guessed resolution and the like) would go to standard error.
    api_->setVariable(engine, "debug_file", "/dev/null");
    engine_ = engine;
    return true;
}

TextRecognizer::Result TesseractRecognizer::recognize(const QImage& image) {
    std::lock_guard lock(lock_);
    if (!setUp()) return {{}, initError_};
    const std::uint64_t use = ++uses_;
    std::weak_ptr<TesseractRecognizer*> weak = self_;
    MainQueue::shared().post([weak, use] {
        if (const auto self = weak.lock()) (*self)->armIdleTimer(use);
    });
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    // Captures are taken at twice the screen's points, and an X window has no finer pixels
    // than the screen's: the text is read at the screen's own size, which on window images
    // reads as well or better and takes half the time. Tiny images stay as they are.
    const bool halve = image.width() >= 64 && image.height() >= 64;
    const int resolution = halve ? 96 : 192;
    const QImage gray = (halve ? image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               : image)
                            .convertToFormat(QImage::Format_Grayscale8);
    const double w = gray.width();
    const double h = gray.height();
    // Automatic segmentation finds the lines of a window's columns and panes; on window images
    // it found them better than sparse text did.
    api_->setPageSegMode(engine_, tesseract::PSM_AUTO);
    api_->setImage(engine_, gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    api_->setSourceResolution(engine_, resolution);
    std::vector<FoundLine> lines = findLines(*api_, engine_, gray.size());
    api_->clear(engine_);

    // Each line is read first in the language the line before it was read in, and again in the
    // other when that reading is poor: where English and Russian lines take turns, as in a chat,
    // every line would be read twice. The page is read instead as a stack of its lines, those
    // that do not look Russian first (the engine starts each image in English), the
    // Russian-looking after. Each line on its own also keeps panes apart that the layout joined
    // into one line, where a light pane meets a dark one.
    Result out;
    for (FoundLine& line : lines) line.margin = std::max(6, line.box.height() / 4);
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return !lines[i].cyrillicLooking; });
    for (auto first = order.begin(); first != order.end();) {
        auto last = first;
        for (int height = 0; last != order.end() && (last == first || height + lines[*last].slotHeight() <= MAX_STACK_HEIGHT);
             ++last)
            height += lines[*last].slotHeight();
        const std::vector<size_t> part(first, last);
        first = last;
        const QImage stacked = stack(gray, lines, part);
        api_->setPageSegMode(engine_, tesseract::PSM_SINGLE_BLOCK);
        api_->setImage(engine_, stacked.constBits(), stacked.width(), stacked.height(), 1,
                       static_cast<int>(stacked.bytesPerLine()));
        api_->setSourceResolution(engine_, resolution);
        if (api_->recognize(engine_, nullptr) != 0) {
            api_->clear(engine_);
            return {{}, QStringLiteral("распознавание текста не удалось")};
        }
        // A read line comes from the page's line whose place in the stack holds its middle.
        collectLines(*api_, engine_, [&](int left, int top, int, int bottom, RecognizedLine* line) {
            const int middle = (top + bottom) / 2;
            const auto at = std::upper_bound(part.begin(), part.end(), middle,
                                             [&](int y, size_t i) { return y < lines[i].slotTop; });
            if (at == part.begin()) return false;
            const FoundLine& from = lines[*(at - 1)];
            line->left = (left - from.margin + from.box.left()) / w;
            line->midY = 1.0 - ((top + bottom) / 2.0 - from.slotTop - from.margin + from.box.top()) / h;
            return true;
        }, &out.lines);
        api_->clear(engine_);
    }
    return out;
}

}  // namespace murmelo::linuxdesktop
