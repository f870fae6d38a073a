#pragma once
#include <QWidget>

namespace murmelo {

// A small red dot of our own, always on top, that shows a live microphone where nothing else
// can: no tray host shows the status item and no drop is drawn. Clicks go through it to the
// window below; its round shape is a mask, so it needs no compositing manager.
class RecordingSign : public QWidget {
public:
    static constexpr int DIAMETER = 18;
    static constexpr int GAP = 8;

    RecordingSign();
    ~RecordingSign() override;
    // Shows it at the rectangle, above every other program's window, taking no pointer input.
    void showAt(const QRect& frame);
    // Top right of the primary screen's work area, GAP in from its edges.
    static QRect placement();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Whether the dot is wanted: the microphone is live and the status item stands in for the
// drop where no tray can show it.
inline bool recordingSignWanted(bool micLive, bool statusItemMade, bool trayShowsItem) {
    return micLive && statusItemMade && !trayShowsItem;
}

}  // namespace murmelo
