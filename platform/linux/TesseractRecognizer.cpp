#include "linux/TesseractRecognizer.h"

#include <tesseract/capi.h>

#include <QFile>

#include <dlfcn.h>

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
    // Automatic segmentation keeps a window's columns and panes apart; on window images it
    // read better and faster than sparse text or a single block.
    api_->setPageSegMode(engine, tesseract::PSM_AUTO);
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
    const QImage gray = (halve ? image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               : image)
                            .convertToFormat(QImage::Format_Grayscale8);
    api_->setImage(engine_, gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    api_->setSourceResolution(engine_, halve ? 96 : 192);
    Result out;
    if (api_->recognize(engine_, nullptr) != 0) {
        api_->clear(engine_);
        return {{}, QStringLiteral("распознавание текста не удалось")};
    }
    const double w = gray.width();
    const double h = gray.height();
    if (tesseract::ResultIterator* it = api_->iterator(engine_)) {
        do {
            char* text = api_->text(it, tesseract::RIL_TEXTLINE);
            int left = 0, top = 0, right = 0, bottom = 0;
            const bool boxed = api_->boundingBox(api_->pageIterator(it), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            const QString line = text ? QString::fromUtf8(text).trimmed() : QString();
            if (text) api_->deleteText(text);
            if (!boxed || line.isEmpty()) continue;
            RecognizedLine recognized;
            recognized.text = line;
            recognized.confidence = api_->confidence(it, tesseract::RIL_TEXTLINE) / 100.0;
            recognized.left = left / w;
            recognized.midY = 1.0 - (top + bottom) / 2.0 / h;
            out.lines.push_back(recognized);
        } while (api_->next(it, tesseract::RIL_TEXTLINE));
        api_->iteratorDelete(it);
    }
    api_->clear(engine_);
    return out;
}

}  // namespace murmelo::linuxdesktop
