#pragma once
#include "platform/Pasteboard.h"

namespace murmelo::sim {

// The simulated general pasteboard: a change counter, typed items, promised data whose
// provider runs whenever someone reads it. Tests act as other programs through the
// methods below.
class SimPasteboard : public Pasteboard {
public:
    // Pasteboard
    qint64 changeCount() const override { return changeCount_; }
    // Observed only when the test says the pasteboard tells of its changes (notifies).
    bool observeChanges(std::function<void()> changed) override {
        observer_ = std::move(changed);
        return notifies;
    }
    QStringList types() const override;
    QList<PasteboardItem> items() const override;
    std::optional<QString> string() const override;
    BoundedText boundedString(qsizetype maxBytes) const override;
    qint64 primaryChangeCount() const override { return primaryChanges_; }
    std::optional<QString> primaryString() const override { return primary_; }
    std::optional<qint64> ownerProgram() const override { return owner_; }
    std::optional<qint64> activeProgram() const override { return activeApp; }
    void clearContents() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    bool writePromised(const PasteboardItem& item, const QString& promisedType,
                       std::function<QByteArray()> provider) override;
    // A read is served to the program whose window has the keys, asking for the moment it
    // reads, unless a test reads as another client below.
    Reader currentReader() const override;
    std::optional<qint64> ownedSince() const override { return ownedSince_; }

    // Another program copies a plain text, with extra representations (marker types): the
    // program named, else the one whose window has the keys (activeApp).
    void copyFromOtherApp(const QString& text, const QList<QPair<QString, QByteArray>>& extra = {},
                          std::optional<qint64> program = std::nullopt);
    // Another program selects a text and so takes PRIMARY.
    void selectPrimaryFromOtherApp(const QString& text) {
        primary_ = text;
        ++primaryChanges_;
    }
    // Another program replaces the contents with these items.
    void setItemsFromOtherApp(const QList<PasteboardItem>& items, std::optional<qint64> program = std::nullopt);
    // The program whose window has the keys, as a token; none: the pasteboard cannot tell.
    std::optional<qint64> activeApp;
    // Another program reads the plain text, as a target does when it pastes.
    std::optional<QString> readAsClient() { return string(); }
    // A read by the client described (a paste names the moment of its key).
    std::optional<QString> readAs(const Reader& reader);
    // A program reads the plain text because the owner changed (to enable its Paste item, as
    // some editors do): its request names the moment of the change, not a later key.
    std::optional<QString> readOnOwnerChange(std::optional<qint64> program) { return readAs({true, program, ownedSince_}); }
    // The simulated server time: milliseconds of uptime.
    static qint64 serverNow();
    // Whether the pasteboard tells an observer of another program's changes, as X11's does;
    // otherwise it is polled.
    bool notifies = false;
    // The most one read takes of a type (tests lower it).
    qsizetype readLimit = Pasteboard::maxReadBytes;
    // Makes the pasteboard refuse promised data (the eager fallback of a paste).
    void setRefusesPromises(bool refuses) { refusesPromises_ = refuses; }
    // How many times a provider was asked for its data.
    int providerCalls() const { return providerCalls_; }

private:
    struct Item {
        PasteboardItem item;
        QString promisedType;
        std::function<QByteArray()> provider;
    };
    PasteboardItem resolved(const Item& item) const;

    QList<Item> items_;
    std::optional<QString> primary_;
    qint64 primaryChanges_ = 0;
    qint64 changeCount_ = 1;
    bool refusesPromises_ = false;
    std::function<void()> observer_;
    std::optional<qint64> owner_;
    // Milliseconds of the simulated uptime: the sim's server time.
    std::optional<qint64> ownedSince_;
    std::optional<Reader> reader_;
    mutable int providerCalls_ = 0;
};

}  // namespace murmelo::sim
