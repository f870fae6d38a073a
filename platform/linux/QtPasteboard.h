#pragma once
#include "platform/Pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace murmelo::linuxdesktop {

// The X11 clipboard (the CLIPBOARD selection) through QClipboard, main thread only.
// X11 has no change counter: every change of owner or contents that Qt reports, and every
// write of ours, counts one. Only the first item of a write is kept (one selection, one
// item). A promised type is served by our own QMimeData subclass, whose retrieveData() runs
// only when a client really fetches the data (a TARGETS query does not), so the provider's
// call is the read canary. What we write, we own and serve for as long as we run.
// Qt's X events are watched before Qt handles them: a selection request names its requestor
// and its moment (the reader of a provider), and the server's note of a new owner gives the
// moment we took the clipboard.
class QtPasteboard : public QObject, public Pasteboard, public QAbstractNativeEventFilter {
public:
    QtPasteboard();
    ~QtPasteboard() override;

    qint64 changeCount() const override { return changeCount_; }
    bool observeChanges(std::function<void()> changed) override;
    QStringList types() const override;
    QList<PasteboardItem> items() const override;
    std::optional<QString> string() const override;
    BoundedText boundedString(qsizetype maxBytes) const override;
    qint64 primaryChangeCount() const override { return primaryChangeCount_; }
    std::optional<QString> primaryString() const override;
    std::optional<qint64> ownerProgram() const override;
    std::optional<qint64> activeProgram() const override;
    void clearContents() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    bool writePromised(const PasteboardItem& item, const QString& promisedType,
                       std::function<QByteArray()> provider) override;
    Reader currentReader() const override { return serving_; }
    std::optional<qint64> ownedSince() const override { return ownedSince_; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // PRIMARY takes what the clipboard holds, served like the clipboard (a promised type is
    // produced when a client reads it): the paste of a terminal without a paste shortcut.
    // False when the clipboard holds no text.
    bool mirrorToPrimary();

private:
    qint64 changeCount_ = 0;
    qint64 primaryChangeCount_ = 0;
    std::function<void()> changed_;
    // What we last wrote, for PRIMARY.
    PasteboardItem lastItem_;
    QString lastPromisedType_;
    std::function<QByteArray()> lastProvider_;
    // The request being served now (cleared once Qt has handled it).
    Reader serving_;
    quint64 servingSerial_ = 0;
    std::optional<qint64> ownedSince_;
    quint32 clipboardAtom_ = 0;
    quint8 xfixesFirstEvent_ = 0;
};

}  // namespace murmelo::linuxdesktop
