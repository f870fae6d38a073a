#pragma once
#include "platform/MainQueue.h"
#include "platform/TextRecognizer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

namespace murmelo::linuxdesktop {

// Recognition with libtesseract, English and Russian ("eng+rus"), the LSTM engine: the page's
// lines are found by automatic segmentation, then read as one block with the lines that look
// Russian after the others, so that the engine rarely reads a line in the wrong language
// first. The engine is set up on the first recognition (about 0.3 s),
// on the thread that asks first, and serves one image at a time; it stays warm for the
// captures that follow and is released after a minute without one (its models hold some
// 60 MB), through a main-queue timer. The library and its thirty-odd dependencies are loaded
// on the first recognition too, not when the program starts: few sessions ever read a
// window's text, and every start would pay for loading them.
class TesseractRecognizer : public TextRecognizer {
public:
    // The library by its name for the dynamic loader (tests name one that is not there).
    explicit TesseractRecognizer(QString library = QStringLiteral(MURMELO_TESSERACT_LIBRARY));
    ~TesseractRecognizer() override;

    Result recognize(const QImage& image) override;
    // An engine is set up and waiting for the next image.
    bool isWarm();

    static constexpr double IDLE_SECONDS = 60;

    struct Api;

private:
    bool setUp();
    void releaseEngine();
    // Main thread: (re)arms the idle timer for the recognition numbered `use`.
    void armIdleTimer(std::uint64_t use);
    void releaseIfIdle(std::uint64_t use);

    std::mutex lock_;
    const QString library_;
    Api* api_ = nullptr;  // the library's entry points, once it has loaded
    tesseract::TessBaseAPI* engine_ = nullptr;
    QString initError_;
    std::uint64_t uses_ = 0;  // recognitions so far, under lock_
    TimerHandle idleTimer_;   // main thread only
    // What the queued timer blocks reach this object through; gone with it.
    const std::shared_ptr<TesseractRecognizer*> self_ = std::make_shared<TesseractRecognizer*>(this);
};

}  // namespace murmelo::linuxdesktop
