#pragma once
#include "platform/TextRecognizer.h"

#include <QString>

#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

namespace murmelo::linuxdesktop {

// Recognition with libtesseract, English and Russian ("eng+rus"), automatic page
// segmentation. The engine is set up once, on the first recognition (about 0.3 s), on the
// thread that asks first, and serves one image at a time. The library and its thirty-odd
// dependencies are loaded then too, not when the program starts: few sessions ever read a
// window's text, and every start would pay for loading them.
class TesseractRecognizer : public TextRecognizer {
public:
    // The library by its name for the dynamic loader (tests name one that is not there).
    explicit TesseractRecognizer(QString library = QStringLiteral(MURMELO_TESSERACT_LIBRARY));
    ~TesseractRecognizer() override;

    Result recognize(const QImage& image) override;

    struct Api;

private:
    bool setUp();

    std::mutex lock_;
    const QString library_;
    Api* api_ = nullptr;  // the library's entry points, once it has loaded
    tesseract::TessBaseAPI* engine_ = nullptr;
    QString initError_;
};

}  // namespace murmelo::linuxdesktop
