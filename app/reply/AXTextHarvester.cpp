#include "reply/AXTextHarvester.h"

#include "base/Graphemes.h"
#include "base/Log.h"
#include "platform/Accessibility.h"
#include "platform/MainQueue.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace murmelo::AXTextHarvester {
namespace {

std::optional<QString> stringAttribute(const AXElement& el, const QString& name) {
    AXError error = AXError::success;
    const QVariant v = Accessibility::shared().attribute(el, name, &error);
    if (error != AXError::success || v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

bool isSecureRole(const std::optional<QString>& role, const AXElement& el) {
    return role == AXNames::secureTextFieldRole || stringAttribute(el, AXNames::subrole) == AXNames::secureTextFieldRole;
}

bool isSecure(const AXElement& el) { return isSecureRole(stringAttribute(el, AXNames::role), el); }

// Window chrome: labels of commands, not text anyone reads as the window's content. Menus
// alone can hold hundreds of elements, each a round trip, and would spend the time bound
// before the walk reaches the document.
bool isChrome(const std::optional<QString>& role) {
    static const QStringList chrome = {QStringLiteral("AXMenuBar"), QStringLiteral("AXMenu"),
                                       QStringLiteral("AXMenuItem"), QStringLiteral("AXToolbar"),
                                       QStringLiteral("AXStatusBar")};
    return role && chrome.contains(*role);
}

// Where the window's own text lives: editors, text views and documents.
bool isContent(const std::optional<QString>& role) {
    static const QStringList content = {QStringLiteral("AXTextArea"), QStringLiteral("AXTextField"),
                                        QStringLiteral("AXWebArea")};
    return role && content.contains(*role);
}

// A hidden element keeps its place in the tree (a closed find bar's buttons, the scroll
// arrows of a bar with nothing to scroll), and so does a tooltip: neither is on screen.
// Asked only when the role is not passed over anyway; a backend that cannot tell counts the
// element as shown.
bool isHidden(const AXElement& el, const std::optional<QString>& role) {
    if (role == AXNames::helpTagRole) return true;
    AXError error = AXError::success;
    const QVariant v = Accessibility::shared().attribute(el, AXNames::visible, &error);
    return error == AXError::success && v.typeId() == QMetaType::Bool && !v.toBool();
}

std::optional<QRectF> frameOf(const AXElement& el) {
    AXError error = AXError::success;
    const QVariant v = Accessibility::shared().attribute(el, AXNames::frame, &error);
    if (error != AXError::success || v.typeId() != QMetaType::QRectF) return std::nullopt;
    const QRectF r = v.toRectF();
    return r.isValid() ? std::optional(r) : std::nullopt;
}

AXElementPtr applicationElement(qint64 pid) {
    AXElementPtr app = Accessibility::shared().applicationElement(pid);
    if (app) Accessibility::shared().setMessagingTimeout(*app, messagingTimeout);
    return app;
}

// What one walk shares between its levels. Text of editors and documents is gathered apart
// from the other labels and comes first, as a person reads the window.
struct Walk {
    double deadline = 0;
    int nodes = 0;
    int characters = 0;
    QStringList content;
    QStringList labels;
    int contentCharacters = 0;
    bool hitDeadline = false;
    bool metPassword = false;

    bool seen(const QString& piece) const { return content.contains(piece) || labels.contains(piece); }
    bool limitsReached() const { return nodes >= maxNodes || characters >= maxCharacters; }
    bool pastDeadline() {
        if (Clock::shared().uptime() >= deadline) hitDeadline = true;
        return hitDeadline;
    }
    // The first of value, title and description that is text of two characters or more and
    // not taken already.
    void take(const AXElement& el, bool isContentRole) {
        for (const QString& name : {AXNames::value, AXNames::title, AXNames::description}) {
            const auto text = stringAttribute(el, name);
            if (!text) continue;
            const QString piece = text->trimmed();
            if (graphemeCount(piece) < 2 || seen(piece)) continue;
            (isContentRole ? content : labels).append(piece);
            characters += graphemeCount(piece);
            if (isContentRole) contentCharacters += graphemeCount(piece);
            return;
        }
    }
};

void visit(const AXElement& el, int depth, Walk& walk) {
    if (depth > maxDepth || walk.limitsReached() || walk.pastDeadline()) return;
    const auto role = stringAttribute(el, AXNames::role);
    // Chrome is passed over before it is counted: it costs one question, not a subtree.
    if (isChrome(role) || (depth > 0 && isHidden(el, role))) return;
    ++walk.nodes;
    if (isSecureRole(role, el)) {
        walk.metPassword = true;
        return;
    }
    walk.take(el, isContent(role));
    for (const AXElementPtr& child : Accessibility::shared().children(el)) visit(*child, depth + 1, walk);
}

}  // namespace

std::optional<QString> selectedText(qint64 pid) {
    const AXElementPtr app = applicationElement(pid);
    if (!app) return std::nullopt;
    const AXElementPtr focused = Accessibility::shared().focusedElementOf(*app);
    if (!focused || isSecure(*focused)) return std::nullopt;
    const auto selected = stringAttribute(*focused, AXNames::selectedText);
    if (!selected) return std::nullopt;
    QString text = selected->trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

Harvest harvestWindow(qint64 pid, double budget) {
    Walk walk;
    walk.deadline = Clock::shared().uptime() + budget;
    const AXElementPtr app = applicationElement(pid);
    AXElementPtr root;
    if (app) root = Accessibility::shared().windowOf(*app, Accessibility::WindowKind::focused);
    if (app && !root) root = Accessibility::shared().windowOf(*app, Accessibility::WindowKind::main);
    if (!root) return {};
    // The element with the focus is what the user is reading or answering: its text first,
    // whatever the walk reaches in the time it has.
    if (const AXElementPtr focused = Accessibility::shared().focusedElementOf(*app)) {
        const auto role = stringAttribute(*focused, AXNames::role);
        if (isSecureRole(role, *focused)) walk.metPassword = true;
        else if (!isChrome(role) && !walk.pastDeadline()) walk.take(*focused, isContent(role));
    }
    visit(*root, 0, walk);
    if (walk.metPassword) logLine(QStringLiteral("Контекст экрана: в окне есть поле пароля — его и вложенное не читал"));
    if (walk.hitDeadline)
        logLine(QStringLiteral("Контекст экрана: обход окна упёрся в потолок ") + QString::number(budget) +
                QStringLiteral(" с на ") + QString::number(walk.nodes) + QStringLiteral(" узлах — беру что успел"));
    Harvest out;
    const QString text = (walk.content + walk.labels).join(QLatin1Char('\n')).trimmed();
    if (!text.isEmpty()) out.text = text;
    out.hitDeadline = walk.hitDeadline;
    out.nodes = walk.nodes;
    out.contentCharacters = walk.contentCharacters;
    return out;
}

std::optional<QRectF> documentRegion(qint64 pid, double budget) {
    const double deadline = Clock::shared().uptime() + budget;
    const AXElementPtr app = applicationElement(pid);
    AXElementPtr root;
    if (app) root = Accessibility::shared().windowOf(*app, Accessibility::WindowKind::focused);
    if (app && !root) root = Accessibility::shared().windowOf(*app, Accessibility::WindowKind::main);
    const std::optional<QRectF> window = root ? frameOf(*root) : std::nullopt;
    if (!window) return std::nullopt;
    QRectF region = *window;
    // Breadth first and shallow: the bars sit near the top of the tree, and neither the
    // document nor anything hidden is opened.
    std::vector<std::pair<AXElementPtr, int>> queue{{root, 0}};
    int asked = 0;
    for (size_t i = 0; i < queue.size() && asked < maxNodes / 10 && Clock::shared().uptime() < deadline; ++i) {
        const auto [el, depth] = queue[i];
        ++asked;
        const auto role = stringAttribute(*el, AXNames::role);
        if (i > 0 && (isHidden(*el, role) || isContent(role))) continue;
        if (isChrome(role)) {
            const auto bar = frameOf(*el);
            if (!bar || !bar->intersects(region)) continue;
            // A bar lying along an edge is cut off on that side: top or bottom for a wide
            // one, left or right for a tall one.
            if (bar->width() >= bar->height()) {
                if (bar->center().y() < region.center().y()) region.setTop(std::max(region.top(), bar->bottom()));
                else region.setBottom(std::min(region.bottom(), bar->top()));
            } else {
                if (bar->center().x() < region.center().x()) region.setLeft(std::max(region.left(), bar->right()));
                else region.setRight(std::min(region.right(), bar->left()));
            }
            continue;
        }
        if (depth >= 12) continue;
        for (const AXElementPtr& child : Accessibility::shared().children(*el)) queue.emplace_back(child, depth + 1);
    }
    if (region.width() < window->width() * 0.25 || region.height() < window->height() * 0.25) return std::nullopt;
    return region;
}

}  // namespace murmelo::AXTextHarvester
