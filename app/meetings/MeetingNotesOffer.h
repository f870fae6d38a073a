#pragma once
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingStore.h"

#include <QString>
#include <functional>

namespace murmelo {

// The consent flow in front of a cloud notes request: modal alerts that ask whether the
// transcript may leave the machine, say how much would go, can show exactly what would go as
// a file in the meeting folder, and run the request in the background. Always notes, never a
// summary. The callback of an entry point runs exactly once on every path, on the main thread,
// after the last alert of the path closed.
namespace MeetingNotesOffer {

inline const QString PREVIEW_FILE = QStringLiteral("что-уйдёт-в-облако.txt");

// At most once per meeting: marks the meeting offered before the first alert; the fallback
// runs when nothing is offered or the user declines.
void show(const MeetingStore::Folder& folder, std::function<void()> fallback);
// Every time it is asked; done runs when the flow ends without a send, or after the send.
void showAgain(const MeetingStore::Folder& folder, std::function<void()> done);

// Before notes or a summary leave from the card or the meetings window: the blocked notice
// while sending is off; otherwise, unless the user agreed for this meeting before (its
// `notesOffered`), the question with the character count and the preview. decided(true) when
// the transcript may go now; called once, on the main thread, after the last alert.
void consent(const MeetingStore::Folder& folder, MeetingNotes::Kind kind, std::function<void(bool send)> decided);

void ask(const MeetingNotes::Draft& draft, const MeetingStore::Folder& folder, std::function<void()> fallback);
void preview(const MeetingNotes::Draft& draft, const MeetingStore::Folder& folder, std::function<void()> fallback);
// The blocked notice when cloud sending is off, else the send on the worker.
void run(const MeetingStore::Folder& folder, std::function<void()> then);
void warn(const QString& title, const QString& text);

}  // namespace MeetingNotesOffer
}  // namespace murmelo
