#include "input/ClipboardManager.h"
#include "base/Localization.h"
#include "input/InputTestFixture.h"

#include "base/Defaults.h"
#include "base/SerialQueue.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSemaphore>
#include <algorithm>
#include <sys/stat.h>

using namespace murmelo;

namespace {

const QString CONCEALED = QStringLiteral("org.nspasteboard.ConcealedType");

class ClipboardManagerTest : public test::SimInputTest {
protected:
    ClipboardManagerTest() {
        EXPECT_TRUE(loaded(manager));
        manager.start();
    }
    // The stored history is read on a worker and handed over on the main queue.
    bool loaded(const ClipboardManager& m) {
        return env.waitFor([&] { return m.isLoaded(); });
    }

    QStringList texts() const {
        QStringList out;
        for (const ClipItem& i : manager.items()) out << i.text;
        return out;
    }
    // The user copies in another program, and the next poll comes.
    void userCopies(const QString& text, const QList<QPair<QString, QByteArray>>& extra = {}) {
        pasteboard.copyFromOtherApp(text, extra);
        env.advance(ClipboardManager::POLL_INTERVAL);
    }
    // The history file as it stands once pending changes are written.
    QString storedJson() {
        manager.flush();
        return QString::fromUtf8(readHistoryFile());
    }
    static QByteArray readHistoryFile() {
        QFile f(ClipboardManager::historyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeHistoryFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(ClipboardManager::historyPath()).absolutePath());
        QFile f(ClipboardManager::historyPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    ClipboardManager manager{&pasteboard};
};

// The history writing first makes the program's data folder: the user's alone.
TEST_F(ClipboardManagerTest, TheHistoryAndItsFolderAreTheUsersAlone) {
    userCopies(QStringLiteral("first"));
    manager.flush();
    auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(QFileInfo(ClipboardManager::historyPath()).absolutePath()), 0700u);
    EXPECT_EQ(mode(ClipboardManager::historyPath()), 0600u);
}

// A pasteboard that tells of its changes (X11's) is read when a copy comes, and nothing wakes
// the program while nobody copies; a stopped history hears nothing.
TEST_F(ClipboardManagerTest, APasteboardThatTellsOfChangesIsNotPolled) {
    manager.stop();
    pasteboard.notifies = true;
    const size_t before = env.queue().pendingTimers();
    manager.start();
    EXPECT_TRUE(manager.isPolling());
    EXPECT_EQ(env.queue().pendingTimers(), before);

    pasteboard.copyFromOtherApp(QStringLiteral("told"));
    env.runPending();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("told")});
    pasteboard.copyFromOtherApp(QStringLiteral("hidden"), {{CONCEALED, QByteArray("1")}});
    env.runPending();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("told")});
    EXPECT_EQ(env.queue().pendingTimers(), before + 1);  // only the history's write

    manager.stop();
    pasteboard.copyFromOtherApp(QStringLiteral("after the stop"));
    env.runPending();
    env.advance(10);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("told")});
}

TEST_F(ClipboardManagerTest, RecopiedItemMovesToTopWithItsFirstDate) {
    userCopies(QStringLiteral("alpha"));
    const double firstDate = manager.items().front().date;
    env.advance(100);
    userCopies(QStringLiteral("beta"));
    userCopies(QStringLiteral("alpha"));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(manager.items().front().date, firstDate);
}

// The settings window and the quick panel both follow the history: each observer hears
// every change until it is removed, also one removed by another while being told.
TEST_F(ClipboardManagerTest, EveryObserverHearsEachChangeUntilRemoved) {
    QStringList heard;
    ClipboardManager::ObserverID second = 0;
    const auto first = manager.addChangeObserver([&] {
        heard << QStringLiteral("first");
        if (heard.size() == 3) manager.removeChangeObserver(second);
    });
    second = manager.addChangeObserver([&] { heard << QStringLiteral("second"); });
    userCopies(QStringLiteral("alpha"));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    manager.markUsed(manager.items().front().id);
    EXPECT_EQ(heard.size(), 3) << "the second was removed by the first while being told";
    manager.removeChangeObserver(first);
    userCopies(QStringLiteral("beta"));
    EXPECT_EQ(heard.size(), 3);
}

TEST_F(ClipboardManagerTest, KeepsFiftyUnpinnedPlusEveryPin) {
    for (int i = 0; i < 3; ++i) {
        manager.capture(QStringLiteral("pin %1").arg(i));
        manager.togglePin(manager.items().front().id);
    }
    for (int i = 0; i < 50; ++i) manager.capture(QStringLiteral("text %1").arg(i));
    ASSERT_EQ(manager.items().size(), 53u);
    // The oldest unpinned text comes back: it moves up, nothing is lost.
    manager.capture(QStringLiteral("text 0"));
    EXPECT_EQ(manager.items().size(), 53u);
    EXPECT_EQ(texts().front(), QStringLiteral("text 0"));
    // A new text drops the unpinned item nearest the end ("text 1"); the pins stay.
    manager.capture(QStringLiteral("new"));
    EXPECT_EQ(manager.items().size(), 53u);
    EXPECT_FALSE(texts().contains(QStringLiteral("text 1")));
    int pinned = 0;
    for (const ClipItem& i : manager.items()) pinned += i.pinned;
    EXPECT_EQ(pinned, 3);
    manager.clearUnpinned();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("pin 2"), QStringLiteral("pin 1"), QStringLiteral("pin 0")}));
}

TEST_F(ClipboardManagerTest, MarkedCopiesNeverReachHistoryOrSettings) {
    const QString secret = QStringLiteral("hunter2-secret");
    for (const QString& marker : CLIPBOARD_HISTORY_MARKER_TYPES) {
        userCopies(secret, {{marker, QByteArray("secret")}});
        EXPECT_TRUE(manager.items().empty()) << marker.toStdString();
    }
    userCopies(QStringLiteral("plain"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("plain")});
    EXPECT_FALSE(storedJson().contains(secret));
}

// A password manager writing its concealed copy between our two reads of the pasteboard.
class RacingPasteboard : public sim::SimPasteboard {
public:
    BoundedText boundedString(qsizetype maxBytes) const override {
        auto* self = const_cast<RacingPasteboard*>(this);
        if (race) {
            race = false;
            self->copyFromOtherApp(QStringLiteral("s3cr3t"), {{QStringLiteral("x-kde-passwordManagerHint"), "secret"}});
        }
        return SimPasteboard::boundedString(maxBytes);
    }
    mutable bool race = false;
};

TEST_F(ClipboardManagerTest, ConcealedCopyLandingBetweenReadsIsNotCaptured) {
    RacingPasteboard board;
    ClipboardManager racing(&board);
    board.copyFromOtherApp(QStringLiteral("harmless"));
    board.race = true;
    racing.poll();
    racing.poll();
    for (const ClipItem& i : racing.items()) EXPECT_NE(i.text, QStringLiteral("s3cr3t"));
}

TEST_F(ClipboardManagerTest, OwnWritesStayOutButAFreshUserCopyIsKept) {
    manager.writeInternally([&] {
        pasteboard.clearContents();
        PasteboardItem item;
        item.setData(Pasteboard::plainTextType, "our own text");
        pasteboard.writeItems({item});
    });
    env.advance(5);
    EXPECT_TRUE(manager.items().empty());
    // The user copies and, before the next tick, the program writes: the copy is kept.
    pasteboard.copyFromOtherApp(QStringLiteral("user copy"));
    manager.writeInternally([&] { pasteboard.clearContents(); });
    env.advance(5);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("user copy")});
}

TEST_F(ClipboardManagerTest, WhitespaceOnlyIsSkippedSpacesAroundAreKept) {
    userCopies(QStringLiteral(" \n\t "));
    userCopies(QStringLiteral("  padded  "));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("  padded  ")});
}

TEST_F(ClipboardManagerTest, TurningHistoryOnDoesNotCaptureWhatIsThere) {
    manager.setEnabled(false);
    userCopies(QStringLiteral("while off"));
    manager.setEnabled(true);
    env.advance(2);
    EXPECT_TRUE(manager.items().empty());
    userCopies(QStringLiteral("after"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("after")});
}

TEST_F(ClipboardManagerTest, OneDamagedStoredItemCostsOnlyItself) {
    const QByteArray stored = R"([{"id":"A","text":"good","date":1.5,"pinned":true},)"
                              R"({"id":"B","text":"no pin","date":2},)"
                              R"({"id":"C","text":7,"date":2,"pinned":false},)"
                              R"({"id":"E","text":"far future","date":1e300,"pinned":false},)"
                              R"({"id":"F","text":"far past","date":-9.3e15,"pinned":false},)"
                              R"({"id":"D","text":"also good","date":3,"pinned":false}])";
    writeHistoryFile(stored);
    ClipboardManager reloaded(&pasteboard);
    ASSERT_TRUE(loaded(reloaded));
    ASSERT_EQ(reloaded.items().size(), 2u);
    EXPECT_EQ(reloaded.items()[0], (ClipItem{QStringLiteral("A"), QStringLiteral("good"), 1.5, true}));
    EXPECT_EQ(reloaded.items()[1].text, QStringLiteral("also good"));
    writeHistoryFile("not json");
    ClipboardManager unreadable(&pasteboard);
    ASSERT_TRUE(loaded(unreadable));
    EXPECT_TRUE(unreadable.items().empty());
}

// A history that cannot be read whole is never replaced unseen: the file as it was goes aside
// before anything is written, and the log says what was left out, a pinned copy too large to
// keep as well. A link where the history lives is set aside, its target never written.
TEST_F(ClipboardManagerTest, AHistoryNotReadWholeIsSetAsideAndLoggedNeverWrittenThrough) {
    const QString dir = QFileInfo(ClipboardManager::historyPath()).absolutePath();
    const QString target = env.root() + "/home/notes.txt";
    const QString pinnedTooLarge = R"([{"id":"A","text":")" + QString(ClipboardManager::MAX_ITEM_BYTES + 1, 'x') +
                                   R"(","date":1,"pinned":true},{"id":"B","text":"small","date":2,"pinned":false}])";
    test::writeFile(target, "the user's own notes");
    const struct {
        const char* name;
        QByteArray stored;  // empty: a link to the user's file
        QString logged;
        QStringList kept;
    } cases[] = {
        {"garbage", "{ not json", "не читается — файл отложен как clipboard-history.json.bad-", {}},
        {"pinned too large", pinnedTooLarge.toUtf8(), "0 повреждённых, 1 больше 1 МБ (закреплённых из них: 1)", {"small"}},
        {"link", {}, "символическая ссылка", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& old : QDir(dir).entryList({"clipboard-history.json*"}, QDir::Files | QDir::System))
            QFile::remove(dir + "/" + old);
        if (c.stored.isEmpty()) {
            QDir().mkpath(dir);
            ASSERT_TRUE(QFile::link(target, ClipboardManager::historyPath()));
        } else {
            writeHistoryFile(c.stored);
        }
        ClipboardManager reloaded(&pasteboard);
        ASSERT_TRUE(loaded(reloaded));
        QStringList got;
        for (const ClipItem& i : reloaded.items()) got << i.text;
        EXPECT_EQ(got, c.kept);
        EXPECT_TRUE(env.logContains(c.logged));
        const QStringList aside = QDir(dir).entryList({"clipboard-history.json.*-*"}, QDir::Files | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        if (!c.stored.isEmpty()) EXPECT_EQ(test::readFile(dir + "/" + aside.first()), c.stored);
        reloaded.capture("new");
        reloaded.flush();
        EXPECT_TRUE(ClipboardManager::decode(readHistoryFile()).front().text == "new");
        EXPECT_FALSE(QFileInfo(ClipboardManager::historyPath()).isSymLink());
        EXPECT_EQ(test::readFile(target), "the user's own notes");
    }
}

// The history has a file of its own, written once for a burst of changes, and never
// rewrites the settings file.
TEST_F(ClipboardManagerTest, HistoryLivesInItsOwnFileWrittenOnceABurstSettles) {
    QStringList settingsChanges;
    QObject::connect(&env.defaults(), &Defaults::changed, [&](const QString& key) { settingsChanges << key; });
    userCopies(QStringLiteral("kept"));
    manager.togglePin(manager.items().front().id);
    manager.capture(QStringLiteral("second"));
    EXPECT_TRUE(readHistoryFile().isEmpty());
    env.advance(ClipboardManager::SAVE_DELAY);
    EXPECT_EQ(ClipboardManager::decode(readHistoryFile()), manager.items());
    EXPECT_TRUE(settingsChanges.isEmpty());
    EXPECT_FALSE(env.defaults().contains(ClipboardManager::STORE_KEY));
    ClipboardManager reloaded(&pasteboard);
    ASSERT_TRUE(loaded(reloaded));
    EXPECT_EQ(reloaded.items(), manager.items());
    // A change not yet written is not lost when the manager goes, even before the history
    // it joins has arrived.
    {
        ClipboardManager last(&pasteboard);
        last.capture(QStringLiteral("at the very end"));
    }
    ClipboardManager after(&pasteboard);
    ASSERT_TRUE(loaded(after));
    EXPECT_EQ(after.items().front().text, QStringLiteral("at the very end"));
    EXPECT_EQ(after.items().size(), reloaded.items().size() + 1);
}

// The stored history is read on a worker. While it is read, copies are taken and the user may
// empty the list; nothing is written over the unread file, and when it arrives what was done
// meanwhile applies on top of it: a copy stays first (a copy of a stored text keeps that
// item's date), an emptied list drops the stored unpinned items, a pin always stays.
TEST_F(ClipboardManagerTest, WhatHappensWhileTheHistoryIsReadAppliesOnTopOfItNothingIsLost) {
    manager.stop();  // only the manager under test takes the copies
    const QByteArray stored = R"([{"id":"A","text":"pinned","date":1,"pinned":true},)"
                              R"({"id":"B","text":"older","date":2,"pinned":false},)"
                              R"({"id":"C","text":"again","date":3,"pinned":false}])";
    const struct {
        const char* name;
        std::function<void(ClipboardManager&)> meanwhile;
        QStringList texts;
        QString firstId;  // empty: a new item
    } cases[] = {
        {"copies",
         [&](ClipboardManager& m) {
             userCopies(QStringLiteral("during the read"));
             m.capture(QStringLiteral("again"));
         },
         {"again", "during the read", "pinned", "older"},
         "C"},
        {"emptied",
         [&](ClipboardManager& m) {
             userCopies(QStringLiteral("during the read"));
             m.clearUnpinned();
             userCopies(QStringLiteral("after emptying"));
         },
         {"after emptying", "pinned"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeHistoryFile(stored);
        QSemaphore gate;
        ClipboardManager::historyReader().async([&] { gate.acquire(); });
        ClipboardManager reading(&pasteboard);
        reading.start();
        int told = 0;
        reading.addChangeObserver([&] { ++told; });
        c.meanwhile(reading);
        const int toldMeanwhile = told;
        env.advance(10 * ClipboardManager::SAVE_DELAY);
        EXPECT_FALSE(reading.isLoaded());
        EXPECT_EQ(readHistoryFile(), stored);
        gate.release();
        ASSERT_TRUE(loaded(reading));
        EXPECT_EQ(told, toldMeanwhile + 1);
        QStringList got;
        for (const ClipItem& i : reading.items()) got << i.text;
        EXPECT_EQ(got, c.texts);
        if (!c.firstId.isEmpty()) EXPECT_EQ(reading.items().front().id, c.firstId);
        env.advance(ClipboardManager::SAVE_DELAY);
        EXPECT_EQ(ClipboardManager::decode(readHistoryFile()), reading.items());
        reading.stop();
    }
}

// An existing user's history, still in the settings, moves to the file once; a file that
// already exists keeps its items and gains the ones it lacked.
TEST_F(ClipboardManagerTest, HistoryInTheSettingsMovesToItsFileOnce) {
    writeHistoryFile(R"([{"id":"F","text":"from the file","date":5,"pinned":false}])");
    env.defaults().set(ClipboardManager::STORE_KEY,
                       QByteArray(R"([{"id":"A","text":"pinned","date":1.5,"pinned":true},)"
                                  R"({"id":"F","text":"from the file","date":5,"pinned":false},)"
                                  R"({"id":"B","text":"older","date":1,"pinned":false}])"));
    ClipboardManager moved(&pasteboard);
    ASSERT_TRUE(loaded(moved));
    QStringList got;
    for (const ClipItem& i : moved.items()) got << i.id;
    EXPECT_EQ(got, (QStringList{"F", "A", "B"}));
    EXPECT_FALSE(env.defaults().contains(ClipboardManager::STORE_KEY));
    EXPECT_EQ(ClipboardManager::decode(readHistoryFile()), moved.items());
    EXPECT_EQ(env.logLines().filter(QStringLiteral("буфер: история перенесена из настроек в ")).size(), 1);
    ClipboardManager again(&pasteboard);
    ASSERT_TRUE(loaded(again));
    EXPECT_EQ(again.items(), moved.items());
    EXPECT_EQ(env.logLines().filter(QStringLiteral("буфер: история перенесена")).size(), 1);
}

TEST_F(ClipboardManagerTest, ATextLargerThanTheCapIsNotKeptAndEachIsLogged) {
    const QString big(ClipboardManager::MAX_ITEM_BYTES + 1, QChar('a'));
    const QString bigCyrillic(ClipboardManager::MAX_ITEM_BYTES / 2 + 1, QChar(0x0436));  // two bytes each
    // Beyond what any read takes of the pasteboard (lowered here from its 64 MB).
    pasteboard.readLimit = 4 * ClipboardManager::MAX_ITEM_BYTES;
    const QString huge(5 * ClipboardManager::MAX_ITEM_BYTES, QChar('b'));
    userCopies(big);
    userCopies(bigCyrillic);
    userCopies(huge);
    EXPECT_TRUE(manager.items().empty());
    EXPECT_EQ(env.logLines().filter(QStringLiteral("— в историю не взята")).size(), 3);
    EXPECT_TRUE(env.logContains(QStringLiteral("буфер: копия больше 1 МБ (5242880 байт) — в историю не взята")));
    EXPECT_TRUE(env.logContains(QStringLiteral("буфер: копия больше 1 МБ (1048578 байт) — в историю не взята")));
    const QString fits(ClipboardManager::MAX_ITEM_BYTES / 2, QChar(0x0436));
    userCopies(fits);
    EXPECT_EQ(manager.items().size(), 1u);
}

TEST_F(ClipboardManagerTest, LeaseRestoresEveryTypeAndTheRestoreIsNotCaptured) {
    PasteboardItem rich;
    rich.setData(Pasteboard::plainTextType, "user text");
    rich.setData(QStringLiteral("text/html"), "<i>user text</i>");
    rich.setData(QStringLiteral("x-special/gnome-copied-files"), "copy\nfile:///tmp/a");
    pasteboard.setItemsFromOtherApp({rich});
    env.advance(1);
    manager.clearUnpinned();

    auto token = manager.beginPreservingPasteboard();
    manager.writeInternally([&] { pasteboard.copyFromOtherApp(QStringLiteral("borrowed")); });
    EXPECT_TRUE(manager.finishTemporaryLease(token));
    EXPECT_EQ(pasteboard.items(), QList<PasteboardItem>{rich});
    env.advance(2);
    EXPECT_TRUE(manager.items().empty());
}

// A field's text copied on the program's behalf under a lease (to convert or polish it) is
// no copy of the user's; after the lease the user's own copies are kept again.
TEST_F(ClipboardManagerTest, WhatAFieldCopiesUnderALeaseStaysOutOfTheHistory) {
    userCopies(QStringLiteral("user text"));
    auto token = manager.beginPreservingPasteboard();
    pasteboard.copyFromOtherApp(QStringLiteral("ghbdtn"));  // the field answers Command-C
    env.advance(2 * ClipboardManager::POLL_INTERVAL);
    EXPECT_TRUE(manager.finishTemporaryLease(token));
    env.advance(2 * ClipboardManager::POLL_INTERVAL);
    EXPECT_EQ(texts(), QStringList{"user text"});
    userCopies(QStringLiteral("later"));
    EXPECT_EQ(texts(), QStringList({"later", "user text"}));
}

// Another program may offer gigabytes: reads stop at the bound, and what could not be
// read is named in the log instead of being silently lost.
TEST_F(ClipboardManagerTest, ReadsOfThePasteboardAreBounded) {
    pasteboard.readLimit = 1000;
    PasteboardItem rich;
    rich.setData(Pasteboard::plainTextType, "user text");
    rich.setData(QStringLiteral("image/png"), QByteArray(1001, 'p'));
    pasteboard.setItemsFromOtherApp({rich});
    env.advance(1);
    manager.clearUnpinned();
    auto token = manager.beginPreservingPasteboard();
    EXPECT_TRUE(env.logContains(QStringLiteral("буфер: тип image/png не прочитан (больше предела или недоступен)")));
    manager.writeInternally([&] { pasteboard.copyFromOtherApp(QStringLiteral("borrowed")); });
    EXPECT_TRUE(manager.finishTemporaryLease(token));
    EXPECT_EQ(pasteboard.types(), QStringList{Pasteboard::plainTextType});
    // A text over the bound is not read for the history either.
    userCopies(QString(1001, QChar('t')));
    EXPECT_TRUE(manager.items().empty());
}

TEST_F(ClipboardManagerTest, NewLeaseRestoresTheOldOneBeforeSavingAgain) {
    pasteboard.copyFromOtherApp(QStringLiteral("mine"), {{QStringLiteral("text/html"), "<p>mine</p>"}});
    const QList<PasteboardItem> original = pasteboard.items();
    auto first = manager.beginPreservingPasteboard();
    manager.writeInternally([&] { pasteboard.copyFromOtherApp(QStringLiteral("first borrow")); });
    auto second = manager.beginPreservingPasteboard();
    EXPECT_FALSE(manager.isTemporaryLeaseActive(first));
    EXPECT_EQ(pasteboard.items(), original);  // the first lease gave it back
    manager.writeInternally([&] { pasteboard.copyFromOtherApp(QStringLiteral("second borrow")); });
    EXPECT_FALSE(manager.finishTemporaryLease(first));
    EXPECT_TRUE(manager.cancelTemporaryLeaseForUserCommand());
    EXPECT_FALSE(manager.isTemporaryLeaseActive(second));
    EXPECT_EQ(pasteboard.items(), original);
}

// A stopped or loaded application answers our copy key after the lease has given the user's
// clipboard back: for a while, as many new owners as keys went unanswered take the user's
// contents back again, and none of them reaches the history. A copy that is not that
// answer stays: one past the keys, one after the window, one of another program than the one
// the keys went to, one after the person's own copy key, one after two presses of the mouse
// (a menu's copy).
TEST_F(ClipboardManagerTest, ALateAnswerToOurCopyKeyGivesTheUsersClipboardBack) {
    struct Case {
        const char* name;
        int copyKeys;        // sent under the lease
        bool answeredInTime; // the field answered them under the lease
        bool personCopies;   // the person's own copy key after the lease
        int presses;         // of the person's mouse, after the lease
        double lateAfter;    // seconds from the lease's end to the first late copy
        int lateCopies;
        double gap;          // between two late copies
        qint64 lateFrom;     // the program that copies late; the keys went to program 1
        QString clipboard;   // what it holds in the end
        QStringList history;
    } cases[] = {
        {"one key answered late", 1, false, false, 0, 0.5, 1, 0, 1, "user text", {"user text"}},
        {"two keys answered late", 2, false, false, 0, 2.0, 2, 1.5, 1, "user text", {"user text"}},
        {"a copy past the keys", 1, false, false, 0, 0.5, 2, 0.1, 1, "late 2", {"late 2", "user text"}},
        {"a copy after the window", 1, false, false, 0, ClipboardManager::LATE_COPY_WINDOW + 0.5, 1, 0, 1, "late 1",
         {"late 1", "user text"}},
        {"another program copies", 2, false, false, 0, 0.5, 1, 0, 2, "late 1", {"late 1", "user text"}},
        {"one click before the late copy", 1, false, false, 1, 0.5, 1, 0, 1, "user text", {"user text"}},
        {"a copy through a menu", 2, false, false, 2, 0.5, 1, 0, 1, "late 1", {"late 1", "user text"}},
        {"the person copies first", 2, false, true, 0, 0.5, 1, 0, 1, "late 1", {"late 1", "user text"}},
        {"keys answered in time", 1, true, false, 0, 0.5, 1, 0, 1, "late 1", {"late 1", "user text"}},
        {"no copy key", 0, false, false, 0, 0.5, 1, 0, 1, "late 1", {"late 1", "user text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.advance(ClipboardManager::LATE_COPY_WINDOW + 1);  // the case before is over
        manager.clearUnpinned();
        userCopies(QStringLiteral("user text"));
        pasteboard.activeApp = 1;
        const auto token = manager.beginPreservingPasteboard();
        for (int i = 0; i < c.copyKeys; ++i) manager.noteCopyKeySent(token);
        if (c.answeredInTime) pasteboard.copyFromOtherApp(QStringLiteral("field words"));
        env.advance(0.3);
        EXPECT_TRUE(manager.finishTemporaryLease(token));
        if (c.personCopies) manager.notePersonsCopyKey();
        for (int i = 0; i < c.presses; ++i) manager.notePersonsMousePress();
        env.advance(c.lateAfter);
        for (int i = 1; i <= c.lateCopies; ++i) {
            if (i > 1) env.advance(c.gap);
            pasteboard.copyFromOtherApp(QStringLiteral("late %1").arg(i), {}, c.lateFrom);
        }
        env.advance(2 * ClipboardManager::POLL_INTERVAL);
        EXPECT_EQ(pasteboard.string(), std::optional<QString>(c.clipboard));
        EXPECT_EQ(texts(), c.history);
    }
}

// Told of each change (X11), the late copy is given back at once, before anyone can paste it.
TEST_F(ClipboardManagerTest, ALateCopyIsGivenBackWhenThePasteboardTellsOfIt) {
    manager.stop();
    pasteboard.notifies = true;
    manager.start();
    pasteboard.copyFromOtherApp(QStringLiteral("user text"));
    env.advance(0);
    const auto token = manager.beginPreservingPasteboard();
    manager.noteCopyKeySent(token);
    EXPECT_TRUE(manager.finishTemporaryLease(token));
    pasteboard.copyFromOtherApp(QStringLiteral("field words"));
    env.advance(0);
    EXPECT_EQ(pasteboard.string(), std::optional<QString>(QStringLiteral("user text")));
    EXPECT_EQ(texts(), QStringList{"user text"});
}

TEST_F(ClipboardManagerTest, RelativeTimes) {
    const double now = double(env.clock().now().toMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(relTime(now - 59), QStringLiteral("только что"));
    EXPECT_EQ(relTime(now - 3599), QStringLiteral("59 мин назад"));
    EXPECT_EQ(relTime(now - 7800), QStringLiteral("2 ч назад"));
    const QString dated = relTime(now - 86400);
    EXPECT_TRUE(dated.startsWith(QStringLiteral("14 ")) && dated.endsWith(QStringLiteral(", 10:00"))) << dated.toStdString();

    // In the English interface, English words and month names.
    Localization::resetForTesting(QStringList{QStringLiteral("en")});
    EXPECT_EQ(relTime(now - 59), QStringLiteral("just now"));
    EXPECT_EQ(relTime(now - 3599), QStringLiteral("59 min ago"));
    const QString english = relTime(now - 86400);
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    EXPECT_FALSE(std::any_of(english.begin(), english.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x530; }))
        << english.toStdString();
}

}  // namespace
