// The recognition server's reply to one window of a meeting channel: its word timings read
// into channel time, then the channel's windows stitched back together as the transcriber does.
#include "FuzzSupport.h"
#include "meetings/MeetingWindow.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const QByteArray reply = fuzz::bytes(data, size);
    const std::vector<MeetingWindow::Slot> windows = {
        {0, MeetingWindow::WINDOW, false}, {MeetingWindow::hop, MeetingWindow::hop + MeetingWindow::WINDOW, true}};
    std::vector<std::vector<MeetingWord>> chunks;
    for (const MeetingWindow::Slot& window : windows) chunks.push_back(MeetingWindow::words(reply, window.start));
    // The same reply in both windows: the overlap matches itself.
    const MeetingStitch stitched = MeetingWindow::stitch(chunks, windows);
    if (stitched.words.size() > chunks[0].size() + chunks[1].size()) std::abort();
    (void)stitched.text();
    (void)stitched.unreliableSeams();
    // A window that came back empty beside one that did not.
    (void)MeetingWindow::stitch({chunks[0], {}}, windows);
    return 0;
}
