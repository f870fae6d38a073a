#pragma once
#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace murmelo::linuxdesktop {

// The user's Return, keypad Enter and Tab held back from the application until the core has
// judged the word they end: a correction must land before the line is sent or the focus moves
// on, and neither can be taken back once the key is through. The key stream grabs these keys
// (plain or with Shift) so that a press freezes the keyboard until its thread lets it go: the
// user's press is kept from the focused window, ours (the core's own line end, or the user's
// key typed again) is let through as if there were no grab.
//
// Both ends meet here by the press's server time and key code. The stream's thread notes each
// press its grab took (`grabbed`); the main thread, answering the same press as read from the
// raw stream, `take`s it: true means the application never got the key and the tap must type it
// again. A press the grab never took (another client held the keyboard) is given up after a
// short wait and taken to have landed; a press the main thread does not come to within
// MAX_HOLD is typed again by the stream's thread (`overdue`), so the line end is never lost.
class HeldLineKeys {
public:
    static HeldLineKeys& shared();

    // The X key codes held back (set by the stream once its grabs are in force; empty: none).
    void setKeys(const std::vector<int>& xKeycodes);
    bool holds(int xKeycode) const;

    // One of our own presses of a held key is on its way: the grab lets the next press of it go.
    void ownPress(int xKeycode, double uptime);
    // The grab took a press of the key: true when it was one of ours.
    bool takeOwnPress(int xKeycode, double uptime);

    // The grab took the user's press. False when the main thread gave it up already (the grab
    // came later than its wait): the stream's thread types it again at once.
    bool grabbed(quint32 serverTime, int xKeycode, double uptime);
    // The tap's answer to that press: true when the grab holds it (the tap types it again),
    // false when it reached the application. Waits at most `wait` seconds for the grab's word.
    bool take(quint32 serverTime, int xKeycode, double uptime, double wait);
    // Presses held longer than MAX_HOLD that nobody took: the stream's thread types them again.
    std::vector<int> overdue(double uptime);
    // When the next press falls overdue (uptime), or a negative value when none waits.
    double nextDeadline() const;
    void clear();

    static constexpr double MAX_HOLD = 1.5;     // seconds a line end waits for the main thread
    static constexpr double OWN_MAX_AGE = 2.0;  // seconds an own press is expected at the grab
    static constexpr double GRAB_WAIT = 0.25;   // seconds the tap waits for the grab's word

private:
    struct Press {
        quint32 serverTime;
        int keycode;
        double at;
        enum class State { held, taken, givenUp, overdue } state;
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> keys_;
    std::deque<std::pair<int, double>> own_;
    std::deque<Press> presses_;
};

}  // namespace murmelo::linuxdesktop
