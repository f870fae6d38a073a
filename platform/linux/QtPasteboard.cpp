#include "linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace murmelo::linuxdesktop {
namespace {

// Selection targets that are protocol, not contents.
bool isProtocolTarget(const QString& t) {
    static const QStringList names{QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
                                   QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INCR")};
    return t.isEmpty() || names.contains(t);
}

// Our contents on the clipboard: fixed entries plus, optionally, one type produced on
// demand. retrieveData() is what Qt calls when a client fetches a type.
class PromisingMimeData : public QMimeData {
public:
    PromisingMimeData(PasteboardItem item, QString promisedType, std::function<QByteArray()> provider)
        : item_(std::move(item)), promisedType_(std::move(promisedType)), provider_(std::move(provider)) {}

    QStringList formats() const override {
        QStringList out = item_.types();
        if (provider_ && !out.contains(promisedType_)) out << promisedType_;
        return out;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override {
        QByteArray bytes;
        if (provider_ && type == promisedType_) bytes = provider_();
        else if (auto d = item_.data(type)) bytes = *d;
        else return {};
        if (type == QLatin1String("text/plain") && metaType.id() == QMetaType::QString) return QString::fromUtf8(bytes);
        return bytes;
    }

private:
    PasteboardItem item_;
    QString promisedType_;
    std::function<QByteArray()> provider_;
};

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

// Qt's own connection to the X server (main thread); none off X11.
xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The server hands each client a range of resource ids: two windows of one program's
// connection share the bits above the range's mask.
std::optional<qint64> clientOf(xcb_connection_t* c, xcb_window_t window) {
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return qint64(window & ~xcb_get_setup(c)->resource_id_mask);
}

}  // namespace

QtPasteboard::QtPasteboard() {
    if (xcb_connection_t* c = qtConnection()) {
        clipboardAtom_ = atomNamed(c, "CLIPBOARD");
        xcb_query_extension_reply_t* xfixes =
            xcb_query_extension_reply(c, xcb_query_extension(c, 6, "XFIXES"), nullptr);
        if (xfixes && xfixes->present) xfixesFirstEvent_ = xfixes->first_event;
        std::free(xfixes);
        qGuiApp->installNativeEventFilter(this);
    }
    connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) {
            ++changeCount_;
            if (changed_) changed_();
        }
        // Qt hears of a new PRIMARY owner through XFixes; our own mirror does not count.
        if (mode == QClipboard::Selection && !clipboard()->ownsSelection()) ++primaryChangeCount_;
    });
}

QtPasteboard::~QtPasteboard() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool QtPasteboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || clipboardAtom_ == 0) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 kind = event->response_type & 0x7f;
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    if (kind == XCB_SELECTION_REQUEST) {
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (request->selection != clipboardAtom_) return false;
        // Qt serves the request right after this filter, on this thread: what a provider
        // runs for meanwhile is this request.
        serving_ = Reader{true, clientOf(c, request->requestor),
                          request->time == XCB_CURRENT_TIME ? std::nullopt : std::optional<qint64>(request->time)};
        const quint64 serial = ++servingSerial_;
        QMetaObject::invokeMethod(
            this, [this, serial] { if (servingSerial_ == serial) serving_ = {}; }, Qt::QueuedConnection);
        return false;
    }
    if (xfixesFirstEvent_ != 0 && kind == xfixesFirstEvent_) {
        // XFixes SelectionNotify (its first event), laid out as the protocol has it.
        struct Notify {
            quint8 responseType, subtype;
            quint16 sequence;
            quint32 window, owner, selection, timestamp, selectionTimestamp;
        };
        const auto* notify = reinterpret_cast<const Notify*>(event);
        if (notify->selection != clipboardAtom_) return false;
        const quint32 ours = xcb_get_setup(c)->resource_id_base;
        const bool taken = notify->subtype == 0 && notify->owner != XCB_WINDOW_NONE && clientOf(c, notify->owner) == ours;
        ownedSince_ = taken ? std::optional<qint64>(notify->timestamp) : std::nullopt;
    }
    return false;
}

// Qt hears of every new owner of the clipboard through XFixes: the count's growth is an event.
bool QtPasteboard::observeChanges(std::function<void()> changed) {
    changed_ = std::move(changed);
    return true;
}

std::optional<QString> QtPasteboard::primaryString() const {
    if (!clipboard()->supportsSelection() || clipboard()->ownsSelection()) return std::nullopt;
    const QMimeData* m = clipboard()->mimeData(QClipboard::Selection);
    if (!m || !m->hasText()) return std::nullopt;
    const QString text = m->text();
    if (text.size() > maxReadBytes / 2) return std::nullopt;
    return text;
}

QStringList QtPasteboard::types() const {
    QStringList out;
    if (const QMimeData* m = clipboard()->mimeData())
        for (const QString& t : m->formats())
            if (!isProtocolTarget(t) && !out.contains(t)) out << t;
    return out;
}

QList<PasteboardItem> QtPasteboard::items() const {
    const QMimeData* m = clipboard()->mimeData();
    if (!m) return {};
    PasteboardItem item;
    for (const QString& t : types()) {
        // Qt fetches the whole selection; what is over the bound is dropped, not kept.
        const QByteArray d = m->data(t);
        if (!d.isNull() && d.size() <= maxReadBytes) item.setData(t, d);
    }
    if (item.isEmpty()) return {};
    return {item};
}

std::optional<QString> QtPasteboard::string() const {
    const QMimeData* m = clipboard()->mimeData();
    if (!m || !m->hasText()) return std::nullopt;
    QString text = m->text();
    if (text.size() * qsizetype(sizeof(QChar)) > maxReadBytes) return std::nullopt;
    return text;
}

Pasteboard::BoundedText QtPasteboard::boundedString(qsizetype maxBytes) const {
    const QMimeData* m = clipboard()->mimeData();
    if (!m || !m->hasText()) return {};
    // Qt fetches a selection whole; what is over the bound is dropped before it is decoded
    // or copied.
    QByteArray utf8 = m->data(QStringLiteral("text/plain;charset=utf-8"));
    if (utf8.isEmpty()) {
        const QString text = m->text();
        if (text.size() > maxBytes) return {std::nullopt, true, -1};
        utf8 = text.toUtf8();
    }
    if (utf8.size() > maxBytes) return {std::nullopt, true, utf8.size()};
    return {QString::fromUtf8(utf8), false, utf8.size()};
}

std::optional<qint64> QtPasteboard::ownerProgram() const {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_atom_t selection = atomNamed(c, "CLIPBOARD");
    if (selection == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return clientOf(c, owner);
}

std::optional<qint64> QtPasteboard::activeProgram() const {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t active = atomNamed(c, "_NET_ACTIVE_WINDOW");
    if (!screen || active == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return clientOf(c, window);
}

void QtPasteboard::clearContents() {
    ownedSince_.reset();  // until the server says when
    clipboard()->clear();
    ++changeCount_;
}

bool QtPasteboard::writeItems(const QList<PasteboardItem>& items) {
    if (items.isEmpty()) return true;
    ownedSince_.reset();  // until the server says when
    lastItem_ = items.first();
    lastPromisedType_.clear();
    lastProvider_ = {};
    clipboard()->setMimeData(new PromisingMimeData(items.first(), {}, {}));
    ++changeCount_;
    return clipboard()->ownsClipboard();
}

bool QtPasteboard::writePromised(const PasteboardItem& item, const QString& promisedType,
                                 std::function<QByteArray()> provider) {
    if (!provider || promisedType.isEmpty()) return false;
    ownedSince_.reset();  // until the server says when
    lastItem_ = item;
    lastPromisedType_ = promisedType;
    lastProvider_ = provider;
    clipboard()->setMimeData(new PromisingMimeData(item, promisedType, std::move(provider)));
    ++changeCount_;
    return clipboard()->ownsClipboard();
}

bool QtPasteboard::mirrorToPrimary() {
    if (clipboard()->ownsClipboard()) {
        if (!lastItem_.types().contains(QStringLiteral("text/plain")) && lastPromisedType_ != QLatin1String("text/plain"))
            return false;
        clipboard()->setMimeData(new PromisingMimeData(lastItem_, lastPromisedType_, lastProvider_), QClipboard::Selection);
        return true;
    }
    const std::optional<QString> text = string();
    if (!text) return false;
    clipboard()->setText(*text, QClipboard::Selection);
    return true;
}

}  // namespace murmelo::linuxdesktop
