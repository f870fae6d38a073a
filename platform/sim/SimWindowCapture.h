#pragma once
#include "platform/TextRecognizer.h"
#include "platform/WindowCapture.h"

#include <QColor>
#include <mutex>
#include <vector>

namespace murmelo::sim {

// Captures that a test shapes: the permission switch, a failure to give, and a record of the
// windows and sizes asked for. The image is blank; the simulated recogniser says what it shows.
class SimWindowCapture : public WindowCapture {
public:
    bool hasPermission() const override { return permission; }
    bool requestPermission() override {
        ++permissionRequests;
        return permission;
    }
    Result capture(quint64 windowId, QSize pixelSize) override {
        std::lock_guard lock(mutex_);
        captures.push_back({windowId, pixelSize});
        if (!failure.isEmpty()) return {QImage(), failure};
        QImage image(pixelSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        return {image, {}};
    }

    struct Capture {
        quint64 window;
        QSize size;
        bool operator==(const Capture&) const = default;
    };
    bool permission = true;
    int permissionRequests = 0;
    QString failure;
    std::vector<Capture> captures;

private:
    std::mutex mutex_;
};

// Recognition that answers the lines a test set: the queued answers first, one a call, then
// `lines` on every call. The sizes of the images it was given are kept.
class SimTextRecognizer : public TextRecognizer {
public:
    Result recognize(const QImage& image) override {
        std::lock_guard lock(mutex_);
        ++calls;
        sizes.push_back(image.size());
        if (!queued.empty()) {
            std::vector<RecognizedLine> next = std::move(queued.front());
            queued.erase(queued.begin());
            return {next, error};
        }
        return {lines, error};
    }
    std::vector<RecognizedLine> lines;
    std::vector<std::vector<RecognizedLine>> queued;
    QString error;
    int calls = 0;
    std::vector<QSize> sizes;

private:
    std::mutex mutex_;
};

}  // namespace murmelo::sim
