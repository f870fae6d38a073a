#pragma once
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingsState.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace murmelo {

// The one Meetings window and the model behind it. Every opening re-reads the meetings from
// disk, can jump to one meeting and tab, builds the window the first time and brings it to
// the front; closing only hides it, and its frame is kept across launches. Main thread.
class MeetingsWindow {
public:
    static constexpr int WIDTH = 940;
    static constexpr int HEIGHT = 580;
    // Where the window's frame is kept in the settings.
    inline static const QString FRAME_KEY = QStringLiteral("murmelo.meetings");

    // The process's window, or the one a test installed (ScopedService).
    static MeetingsWindow& shared();
    MeetingsWindow() = default;
    ~MeetingsWindow();

    // With a folder: the search is cleared so that it is listed, and it is selected on the
    // tab kind (none: the transcript). Without: selection, search and tab stay.
    void showWindow(const std::optional<MeetingStore::Folder>& folder = std::nullopt,
                    const std::optional<MeetingNotes::Kind>& kind = std::nullopt);

    MeetingsState& state() { return state_; }
    QWidget* window() const { return window_.get(); }

    // The frame kept under FRAME_KEY, if one was kept ("x y width height").
    static std::optional<QRect> savedFrame();
    static void saveFrame(const QRect& frame);

private:
    void build();

    MeetingsState state_;
    std::unique_ptr<QWidget> window_;
};

}  // namespace murmelo
