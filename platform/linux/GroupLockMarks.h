#pragma once

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _XkbStateNotifyEvent XkbStateNotifyEvent;

namespace murmelo::linuxdesktop {

// The group locks this process makes to borrow another layout for its typing, told exactly
// from anyone else's. XKB says which request made a state change, never which client sent
// it, and every layout switcher locks the group with the same request. So each borrowing
// lock goes out with the server held, between a new value and the deletion of a property on
// the root window that only this process writes: no other client's request is served in
// between, and a listener that reads a lock request's change between the two marks knows it
// as ours. Nothing is matched by time or by group: a lock of ours that changed nothing
// leaves nothing behind that a later lock of the user's could be taken for. (The lock back
// to the user's group needs no marks: it is the user's group.)
class GroupLockMarks {
public:
    // The marks' property of this process (asks the server the first time on a connection).
    static unsigned long property(Display* display);
    // Locks the group, marked. serverHeld: the caller holds the server (it stays held); else
    // it is held for the lock alone. Written out with the caller's next flush.
    static bool lock(Display* display, unsigned long property, int group, bool serverHeld);

    // A listener's side, on its own connection: selects the root window's property changes
    // there (the connection's only selection on the root window).
    bool watch(Display* display);
    // Takes a property event that is one of the marks; false for any other event.
    bool takeMark(const XEvent& event);
    // Whether the change is one of our locks: made by a lock request between the marks. One
    // lock per pair of marks: a second change read inside them is not ours.
    bool claim(const XkbStateNotifyEvent& state);

private:
    unsigned long property_ = 0;  // Atom
    unsigned long root_ = 0;      // Window
    int xkbOpcode_ = -1;
    bool inside_ = false;
    bool claimed_ = false;
};

}  // namespace murmelo::linuxdesktop
