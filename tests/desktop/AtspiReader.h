#pragma once
// The program's windows as a screen reader reads them over AT-SPI (libatspi), for the
// real-desktop tests; every call on the process's AT-SPI thread (AtspiThread.h). Include
// first: GLib's headers use "signals" as a name, which Qt defines as a macro.
#undef signals
#include <atspi/atspi.h>

#include "AtspiThread.h"

#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace murmelo::test {

// One element as the bus tells it.
struct Heard {
    QString role, name, path;
    bool focusable = false, selected = false, focused = false;
    int children = 0;
    // On the screen, top-left origin; empty for an element without a place.
    QRect extents;
    QStringList actions;
};

inline QString take(gchar* text) {
    const QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}

// The roles that say nothing of what a control is.
inline bool vagueRole(const QString& role) {
    static const QSet<QString> vague{QStringLiteral("filler"), QStringLiteral("panel"), QStringLiteral("unknown"),
                                     QStringLiteral("invalid"), QStringLiteral("redundant object")};
    return vague.contains(role);
}

// The program's side of the bus: its application element and what its shown windows hold.
class AtspiReader {
public:
    AtspiReader() = default;
    ~AtspiReader() {
        onAtspiThread([this] { release(); });
    }

    // The application element of the process; false when it is not (yet) on the bus.
    bool attach(qint64 pid) {
        return onAtspiThread([&] { return attachHere(pid); });
    }

    // Every shown element under the application, depth first, with its path of roles; with
    // hiddenToo also those not shown, which a screen reader's review of the tree still lists.
    std::vector<Heard> walk(bool hiddenToo = false) {
        return onAtspiThread([&] {
            std::vector<Heard> out;
            hiddenToo_ = hiddenToo;
            if (app_) visit(app_, QString(), 0, out, nullptr);
            hiddenToo_ = false;
            return out;
        });
    }

    // Runs the named action of the first shown element that has this role and name; false
    // when there is none.
    bool act(const QString& role, const QString& name, const QString& action, int skip = 0) {
        return onAtspiThread([&] { return actHere(role, name, action, skip); });
    }

private:
    bool attachHere(qint64 pid) {
        release();
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int n = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < n && !app_; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!child) continue;
            if (atspi_accessible_get_process_id(child, nullptr) == guint(pid)) {
                app_ = child;
                // Asked afresh each time: the thread hears no change events, so a cache would go stale.
                atspi_accessible_set_cache_mask(app_, ATSPI_CACHE_NONE);
            } else {
                g_object_unref(child);
            }
        }
        g_object_unref(desktop);
        return app_ != nullptr;
    }

    bool actHere(const QString& role, const QString& name, const QString& action, int skip) {
        bool done = false;
        std::vector<Heard> ignored;
        if (app_)
            visit(app_, QString(), 0, ignored, [&](AtspiAccessible* el, const Heard& h) {
                if (done || (!role.isEmpty() && h.role != role) || h.name != name) return;
                if (skip-- > 0) return;
                AtspiAction* a = atspi_accessible_get_action_iface(el);
                if (!a) return;
                const int n = atspi_action_get_n_actions(a, nullptr);
                for (int i = 0; i < n && !done; ++i)
                    if (take(atspi_action_get_action_name(a, i, nullptr)) == action)
                        done = atspi_action_do_action(a, i, nullptr);
                g_object_unref(a);
            });
        return done;
    }

    void release() {
        if (app_) g_object_unref(app_);
        app_ = nullptr;
    }

    void visit(AtspiAccessible* el, const QString& path, int depth, std::vector<Heard>& out,
               const std::function<void(AtspiAccessible*, const Heard&)>& each) {
        if (depth > 40 || out.size() > 4000) return;
        Heard h;
        h.role = take(atspi_accessible_get_role_name(el, nullptr));
        h.name = take(atspi_accessible_get_name(el, nullptr)).trimmed();
        h.path = path.isEmpty() ? h.role : path + QStringLiteral(" > ") + h.role;
        if (AtspiStateSet* states = atspi_accessible_get_state_set(el)) {
            const bool shown = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
            h.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
            h.selected = atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
            h.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
            g_object_unref(states);
            // The application element itself is never "showing"; its windows and all below are.
            if (depth > 0 && !shown && !hiddenToo_) return;
        }
        if (AtspiComponent* c = atspi_accessible_get_component_iface(el)) {
            if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                h.extents = QRect(r->x, r->y, r->width, r->height);
                g_free(r);
            }
            g_object_unref(c);
        }
        if (AtspiAction* a = atspi_accessible_get_action_iface(el)) {
            const int n = atspi_action_get_n_actions(a, nullptr);
            for (int i = 0; i < n; ++i) h.actions << take(atspi_action_get_action_name(a, i, nullptr));
            g_object_unref(a);
        }
        const int n = atspi_accessible_get_child_count(el, nullptr);
        h.children = n;
        out.push_back(h);
        if (each) each(el, h);
        for (int i = 0; i < n && i < 2000; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(el, i, nullptr);
            if (!child) continue;
            visit(child, h.path, depth + 1, out, each);
            g_object_unref(child);
        }
    }

    AtspiAccessible* app_ = nullptr;  // touched on the AT-SPI thread only
    bool hiddenToo_ = false;          // likewise
};

// The controls a person reaches with the keyboard or a screen reader's commands that have no
// name, or a role that says nothing, as "path 'name' [actions]". A scroll bar is named by what
// it scrolls; a container that takes the focus (a scrolling page) needs a name, and only a
// control without parts a role of its own.
inline QStringList unnamedControls(const std::vector<Heard>& tree) {
    QStringList out;
    for (const Heard& h : tree) {
        // Qt gives every focusable element a "SetFocus" action; the rest are a control's own.
        const bool control = h.focusable || h.role == QStringLiteral("scroll bar") || std::any_of(h.actions.begin(), h.actions.end(), [](const QString& a) {
                                 return a != QStringLiteral("SetFocus");
                             });
        if (!control || h.role == QStringLiteral("application") || h.role == QStringLiteral("frame") ||
            h.role == QStringLiteral("window") || h.role == QStringLiteral("dialog"))
            continue;
        if (h.name.isEmpty() || (vagueRole(h.role) && h.children == 0))
            out << h.path + QStringLiteral(" '") + h.name + QStringLiteral("' [") + h.actions.join(u',') + u']';
    }
    return out;
}

inline QSet<QString> names(const std::vector<Heard>& tree) {
    QSet<QString> out;
    for (const Heard& h : tree)
        if (!h.name.isEmpty()) out.insert(h.name);
    return out;
}

inline const Heard* find(const std::vector<Heard>& tree, const QString& role, const QString& name = {}) {
    for (const Heard& h : tree)
        if ((role.isEmpty() || h.role == role) && (name.isEmpty() || h.name == name)) return &h;
    return nullptr;
}

// The tree as lines of "path 'name'", for a failure's message.
inline QString dump(const std::vector<Heard>& tree) {
    QStringList lines;
    for (const Heard& h : tree) lines << h.path + QStringLiteral(" '") + h.name + u'\'';
    return lines.join(u'\n');
}

}  // namespace murmelo::test
