#include "presence/PresenceStyle.h"

#include "base/Defaults.h"
#include "base/Log.h"
#include "platform/Screens.h"
#include "presence/DropPresenceWindows.h"
#include "presence/Ladder.h"
#include "ui/AppState.h"

#include <QPointer>

namespace murmelo::PresenceStyles {

QString rawValue(PresenceStyle style) {
    switch (style) {
    case PresenceStyle::drop: return QStringLiteral("drop");
    case PresenceStyle::dropBottomLeft: return QStringLiteral("dropBottomLeft");
    case PresenceStyle::dropBottomRight: return QStringLiteral("dropBottomRight");
    case PresenceStyle::barIcon: return QStringLiteral("barIcon");
    }
    return {};
}

std::optional<PresenceStyle> fromRaw(const QString& raw) {
    for (PresenceStyle s : allCases)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::optional<DropPlacement> placement(PresenceStyle style) {
    switch (style) {
    case PresenceStyle::drop: return DropPlacement::top;
    case PresenceStyle::dropBottomLeft: return DropPlacement::bottomLeft;
    case PresenceStyle::dropBottomRight: return DropPlacement::bottomRight;
    case PresenceStyle::barIcon: return std::nullopt;
    }
    return std::nullopt;
}

PresenceStyle chosen() {
    const auto text = Defaults::shared().stringValue(key);
    if (!text) return PresenceStyle::drop;
    return fromRaw(*text).value_or(PresenceStyle::drop);
}

PresenceStyle resolved(PresenceStyle chosen, bool menuBarAutoHides) {
    if (chosen == PresenceStyle::drop && menuBarAutoHides) return PresenceStyle::barIcon;
    return chosen;
}

namespace {
// Whether the last effective() fell back for want of a compositing manager.
bool fellBack = false;
// The hub the last apply() served, for the re-applies the desktop's changes start.
QPointer<AppState> appliedHub;
std::optional<PresenceStyle> applied;

}  // namespace

void watchDesktop() {
    applied.reset();
    appliedHub.clear();
    Screens& screens = Screens::shared();
    screens.addCompositingObserver([] {
        if (Screens::shared().compositing() && fellBack)
            logLine(QStringLiteral("присутствие: композитный менеджер окон появился - снова капля"));
        apply(appliedHub.data());
    });
    screens.addChangeObserver([] {
        if (applied && effective() != *applied) apply(appliedHub.data());
    });
}

PresenceStyle effective() {
    const PresenceStyle s = resolved(chosen(), Ladder::menuBarAutoHides());
    if (s == PresenceStyle::barIcon || Screens::shared().compositing()) {
        fellBack = false;
        return s;
    }
    if (!fellBack)
        logLine(QStringLiteral("⚠ присутствие: нет композитного менеджера окон - прозрачную каплю не нарисовать, "
                               "вместо неё значок в трее"));
    fellBack = true;
    return PresenceStyle::barIcon;
}

bool dropVisibleAtRest(PresenceStyle style) {
    // The water drop rests as a strip under the top edge or low in its corner; the light fades
    // out completely.
    return placement(style) && currentOrbDesign() == OrbDesign::water;
}

void set(PresenceStyle style, AppState* app) {
    Defaults::shared().set(key, rawValue(style));
    logLine(QStringLiteral("присутствие: выбрано ") + rawValue(style));
    apply(app);
}

void apply(AppState* hub) {
    AppState& app = hub ? *hub : AppState::shared();
    appliedHub = &app;
    const PresenceStyle s = effective();
    applied = s;
    const auto p = placement(s);
    app.drop().cannotDraw = [&app] {
        QuickPanelController::shared().removeHoverZone();
        app.ensureStatusItem();
    };
    // A drop that shows nothing at rest is no sign of the program: where a tray can show it,
    // the status item stays beside it; where none can, the drop itself stays at rest.
    // (A hub that was given no way to ask, a test's, keeps the chosen design.)
    const bool restsUnseen = p && !dropVisibleAtRest(s);
    const bool trayHost = restsUnseen && app.trayHostAvailable && app.trayHostAvailable();
    const bool onlySign = restsUnseen && app.trayHostAvailable && !trayHost;
    if (onlySign && !dropIsOnlySign())
        logLine(QStringLiteral("присутствие: трея нет, а свет в покое не виден - в покое стоит капля"));
    setDropIsOnlySign(onlySign);
    if (p && app.drop().show(*p)) {
        QuickPanelController::shared().installHoverZone(*p);
        if (trayHost) app.ensureStatusItem();
        else app.removeStatusItem();
    } else {
        app.drop().hide();
        QuickPanelController::shared().removeHoverZone();
        app.ensureStatusItem();
    }
}

}  // namespace murmelo::PresenceStyles
