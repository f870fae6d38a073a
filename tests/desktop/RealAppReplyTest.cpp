// A spoken reply over a message in a real editor (scripts/desktop-session --app mousepad or
// featherpad): the program runs as the user starts it, the recognition and cloud stand-ins
// answer on 127.0.0.1, the key comes from the desktop's keyring. What the cloud was asked is
// read back from the cloud stand-in's record, what the editor holds through AT-SPI.
#include "DesktopHarness.h"
#include "RealApp.h"
#include "base/Bundle.h"
#include "ui/BuildPanelController.h"
#include "ui/FloatingCard.h"
#include "linux/X11WindowInput.h"
#include "StandIns.h"
#include "TestFiles.h"
#include "linux/AtspiAccessibility.h"
#include "linux/QtWindowCapture.h"
#include "linux/SecretKeyStore.h"
#include "linux/TesseractRecognizer.h"
#include "linux/X11Workspace.h"
#include "platform/Service.h"
#include "reply/AXTextHarvester.h"
#include "reply/WindowOCR.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "X11Windows.h"

using namespace murmelo;

namespace {

constexpr unsigned kRightCtrl = 105, kLeftCtrl = 37, kA = 38;

// The message being answered: long enough that the window's text is a context of its own.
const QString MESSAGE = QStringLiteral(
    "Hello Anna, the quarterly report is almost ready. Could you send me the last sales figures "
    "by Thursday evening, so that the board gets the whole picture on Friday morning? "
    "Анна, пришли, пожалуйста, цифры продаж до вечера четверга — доклад правлению в пятницу утром.");
const QString REPLY = QStringLiteral("Хорошо, пришлю цифры в четверг до шести.");
// A short message: a window whose only text is this is still what is answered.
const QString SHORT_MESSAGE = QStringLiteral("Anna, could you send the sales figures by Thursday?");
// The menu bars' words of the two editors.
const QStringList MENU_WORDS = {"File", "Edit", "Search", "View", "Document", "Options", "Help"};

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Three seconds of a voice-like sweep.
std::vector<qint16> speech() {
    std::vector<qint16> s(48000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 16000;
        s[i] = qint16(std::lround(9000 * std::sin(2 * M_PI * (180 + 40 * t) * t)));
    }
    return s;
}

qint64 recordedBytes(const QString& dir) {
    qint64 most = 0;
    for (QDirIterator it(dir, {"murmelo_rec_*.wav"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        most = std::max(most, it.nextFileInfo().size());
    return most;
}

struct RealAppReply : ::testing::Test {
    QTemporaryDir home;
    std::unique_ptr<test::RealApp> app;
    std::optional<test::StandIn> whisper;
    std::optional<test::ResponsesStandIn> cloud;
    QProcess program;
    Display* keyboard = nullptr;
    linuxdesktop::SecretKeyStore keys;
    linuxdesktop::AtspiAccessibility ax;
    linuxdesktop::X11Workspace workspace;
    std::unique_ptr<ScopedService<Accessibility>> axScope;
    std::unique_ptr<ScopedService<Workspace>> workspaceScope;
    // The editor's text view, found once with the focus on it and read whatever has the focus
    // later (the Quick Actions bar over a selection among others).
    AXElementPtr editor;
    QString editorText() { return editor ? ax.attribute(*editor, QStringLiteral("AXValue")).toString() : QString(); }

    QString logPath() const { return home.filePath(QStringLiteral("state/Murmelo/murmelo.log")); }
    QString log() const { return readAll(logPath()); }

    void SetUp() override {
        auto* bus = QDBusConnection::sessionBus().interface();
        if (!test::RealApp::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO") || !bus ||
            !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            GTEST_SKIP() << "needs a test desktop with an application, the FIFO microphone and a keyring";
        ASSERT_TRUE(home.isValid());
        app = std::make_unique<test::RealApp>();
        ASSERT_TRUE(ax.isConnected());
        axScope = std::make_unique<ScopedService<Accessibility>>(ax);
        workspaceScope = std::make_unique<ScopedService<Workspace>>(workspace);
        keyboard = XOpenDisplay(nullptr);
        ASSERT_NE(keyboard, nullptr);
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(20000)) program.kill();
        }
        if (HasFailure()) {
            home.setAutoRemove(false);
            std::fprintf(stderr, "the program's home: %s\n", qPrintable(home.path()));
        }
        if (keyboard) XCloseDisplay(keyboard);
        keys.remove("com.local.murmelo.openai", "api-key");
        workspaceScope.reset();
        axScope.reset();
    }

    // The message alone in the editor, the caret after it, nothing selected. Written through
    // the editor's own accessibility: the test's set-up, not what is tested.
    void putMessage(const QString& message = MESSAGE) {
        ASSERT_TRUE(app->focus()) << app->why().toStdString();
        const auto appElement = ax.applicationElement(appPid());
        ASSERT_TRUE(appElement);
        ASSERT_TRUE(test::waitUntil([&] { return (editor = ax.focusedElementOf(*appElement)) != nullptr; }, 10));
        ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXValue"), message), AXError::success);
        ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXSelectedTextRange"), QVariant::fromValue(AXRange{message.size(), 0})),
                  AXError::success);
        ASSERT_TRUE(test::waitUntil([&] { return editorText() == message; }, 10)) << editorText().toStdString();
    }
    static qint64 appPid() { return qEnvironmentVariableIntValue("MURMELO_APP_PID"); }

    // The labels of the editor's window that are not on screen (hidden widgets, tooltips),
    // less any text that is also shown somewhere: what a context must never carry.
    QStringList hiddenLabels() {
        QSet<QString> hidden, shown;
        const auto appElement = ax.applicationElement(appPid());
        const AXElementPtr window = appElement ? ax.windowOf(*appElement, Accessibility::WindowKind::focused) : nullptr;
        if (!window) return {};
        std::vector<std::pair<AXElementPtr, bool>> queue{{window, false}};
        for (size_t i = 0; i < queue.size() && i < 4000; ++i) {
            const auto [el, underHidden] = queue[i];
            const QVariant visible = ax.attribute(*el, AXNames::visible);
            const bool isHidden = underHidden || (visible.metaType() == QMetaType::fromType<bool>() && !visible.toBool()) ||
                                  ax.attribute(*el, AXNames::role).toString() == AXNames::helpTagRole;
            for (const QString& name : {AXNames::title, AXNames::description}) {
                const QString text = ax.attribute(*el, name).toString().trimmed();
                if (text.size() >= 4) (isHidden ? hidden : shown).insert(text);
            }
            for (const AXElementPtr& child : ax.children(*el)) queue.emplace_back(child, isHidden);
        }
        QStringList out;
        for (const QString& h : hidden)
            if (!shown.contains(h) && !MESSAGE.contains(h) && !SHORT_MESSAGE.contains(h) && !REPLY.contains(h)) out << h;
        return out;
    }

    // The stand-ins, the key in the keyring and the program, with these settings; the cloud
    // answers `failures` in place of replies when some are given.
    void startProgram(const QByteArray& defaultsJson, int replies, const QJsonArray& failures = {}) {
        ASSERT_EQ(keys.write("com.local.murmelo.openai", "api-key", "Ondrix - ключ OpenAI", "sk-desktop-test-0123456789abcdef"),
                  KeyStore::OK);
        test::writeFile(home.filePath("scripts/default.txt"), "ответь, что пришлю цифры в четверг\n");
        test::writeFile(home.filePath("model.bin"), "m");
        quint16 port = 0;
        whisper.emplace(test::startListening({test::toolPath("murmelo-whisper-stand-in"), "-m", home.filePath("model.bin"),
                                              "-l", "auto", "--script-dir", home.filePath("scripts")},
                                             port, {}, 30000));
        ASSERT_GT(port, 0);

        const QJsonObject result{{"action_title", "Ответ Анне"}, {"reply", REPLY}, {"output_language", "ru"},
                                 {"needs_confirmation", false},  {"warning", ""}, {"actions", QJsonArray{}}};
        QJsonArray answers;
        for (int i = 0; i < replies; ++i)
            answers.append(QJsonObject{{"text", QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))}});
        if (!failures.isEmpty()) answers = failures;
        test::writeFile(home.filePath("responses.json"), QJsonDocument(QJsonObject{{"responses", answers}}).toJson());
        cloud.emplace(test::startResponsesStandIn(home.filePath("record.jsonl"), home.filePath("responses.json")));
        ASSERT_TRUE(cloud->running());

        // Before the environment, which adds its own marks to the same file.
        test::writeFile(home.filePath("config/Murmelo/defaults.json"), defaultsJson);
        QProcessEnvironment env = test::programEnvironment(home.path());
        test::putRecognitionModel(home.path());
        env.insert("MURMELO_SERVER", QString("http://127.0.0.1:%1/inference").arg(port));
        env.insert("MURMELO_AI_HOST", cloud->base());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(test::waitUntil([&] { return log().contains("event-tap установлен"); }, 60)) << log().toStdString();
    }

    // A person's chord: the modifier down, the key held 30-120 ms, both up.
    void chord(unsigned modifier, unsigned key) {
        XTestFakeKeyEvent(keyboard, modifier, True, 0);
        XTestFakeKeyEvent(keyboard, key, True, 70);
        XTestFakeKeyEvent(keyboard, key, False, 90);
        XTestFakeKeyEvent(keyboard, modifier, False, 60);
        XSync(keyboard, False);
    }

    // Holds the dictation key over the speech, as a speaker would, and lets it go.
    void speakAReply() {
        const int starts = log().count("=== старт записи ===");
        XTestFakeKeyEvent(keyboard, kRightCtrl, True, 0);
        XFlush(keyboard);
        ASSERT_TRUE(test::waitUntil([&] { return log().count("=== старт записи ===") > starts; }, 30)) << log().toStdString();
        QElapsedTimer held;
        held.start();
        const std::vector<qint16> spoken = speech();
        const QString recordings = test::recordingsRoot(home.path());
        const qint64 before = recordedBytes(recordings);
        std::thread speaker(test::speakIntoMicrophone, spoken);
        test::waitUntil([&] { return recordedBytes(recordings) >= std::max<qint64>(before, 44 + spoken.size() * 2); }, 60);
        speaker.join();
        test::waitUntil([&] { return held.elapsed() >= 3500; }, 10);
        XTestFakeKeyEvent(keyboard, kRightCtrl, False, 0);
        XFlush(keyboard);
    }

    // The quoted context of the n-th request to the cloud: the text taken from the screen, not
    // the instructions around it (which name words of their own). Empty when there is none.
    QString quotedContext(int n) {
        const QList<QJsonObject> requests = cloud ? cloud->requests() : QList<QJsonObject>();
        if (requests.size() <= n) return {};
        const QJsonValue body = requests[n].value("body");
        const QJsonObject object = body.isString() ? QJsonDocument::fromJson(body.toString().toUtf8()).object() : body.toObject();
        const QJsonValue input = object.value("input");
        const QJsonObject fields =
            input.isString() ? QJsonDocument::fromJson(input.toString().toUtf8()).object() : input.toObject();
        return fields.value("quoted_message").toString();
    }

    // The context of the n-th request to the cloud (its whole body as text).
    QString requestBody(int n) {
        const QList<QJsonObject> requests = cloud ? cloud->requests() : QList<QJsonObject>();
        if (requests.size() <= n) return {};
        const QJsonValue body = requests[n].value("body");
        return body.isString() ? body.toString() : QString::fromUtf8(QJsonDocument(body.toObject()).toJson());
    }
};

// The walk of the editor's window starts with the text a person reads: the message, not the
// labels of the menus around it.
TEST_F(RealAppReply, TheWindowHarvestStartsWithTheMessage) {
    putMessage();
    if (HasFatalFailure()) return;
    QElapsedTimer clock;
    clock.start();
    const auto harvest = AXTextHarvester::harvestWindow(appPid(), AXTextHarvester::timeBudget);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(harvest.hitDeadline) << harvest.nodes << " elements";
    std::fprintf(stderr, "window walk: %d elements, %lld ms\n", harvest.nodes, static_cast<long long>(clock.elapsed()));
    ASSERT_TRUE(harvest.text);
    EXPECT_TRUE(harvest.text->startsWith(MESSAGE)) << harvest.text->left(400).toStdString();
    for (const char* menuLabel : {"New Window", "Save As", "About"})
        EXPECT_FALSE(harvest.text->contains(QString::fromLatin1(menuLabel))) << menuLabel;
}

// Nothing selected: the cloud is asked with the message from the window, and the reply goes in
// after it, on a line of its own as the message ends its line. Then the message selected: the
// reply goes after the selection, the message stays.
TEST_F(RealAppReply, ASpokenReplyAnswersTheMessageAndNeverReplacesIt) {
    startProgram("{}", 2);
    if (HasFatalFailure()) return;
    putMessage();
    if (HasFatalFailure()) return;

    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return editorText().contains(REPLY); }, 60)) << log().toStdString();
    ASSERT_GE(cloud->requests().size(), 1);
    EXPECT_TRUE(requestBody(0).contains(QStringLiteral("quarterly report is almost ready"))) << requestBody(0).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Контекст экрана: текст окна, "))) << log().toStdString();
    EXPECT_EQ(editorText(), MESSAGE + QLatin1Char('\n') + REPLY);

    // The person selects everything and asks again.
    ASSERT_TRUE(app->focus()) << app->why().toStdString();
    chord(kLeftCtrl, kA);
    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return editorText().count(REPLY) == 2; }, 60))
        << editorText().toStdString() << "\n" << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Контекст экрана: выделение, "))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Ответ на экран: выделение оставлено, ответ встанет после него")));
    // Set apart from the selected text, not glued to its last word.
    EXPECT_EQ(editorText(), MESSAGE + QLatin1Char('\n') + REPLY + QLatin1Char('\n') + REPLY);
}

// A window of ours that never takes the keyboard (a card, the build plate), shown while another
// program's dialog has the focus: when the dialog closes, the window manager hands the focus
// back to the editor and the person's next key lands there. Offered the focus, our window
// would be where the window manager parks it, and keys and dictations would go nowhere.
TEST_F(RealAppReply, WhenADialogClosesTheKeysGoBackToTheEditorNotToOurWindow) {
    putMessage(QStringLiteral("Ключ"));
    if (HasFatalFailure()) return;
    linuxdesktop::X11WindowInput input;
    ScopedService<WindowInput> inputScope(input);
    // The plate shows for a build of a work branch.
    Bundle::setInfoForTesting(QHash<QString, QString>{{QStringLiteral("MurmeloBuildBranch"), QStringLiteral("work-focus")},
                                                      {QStringLiteral("MurmeloBuildCommit"), QStringLiteral("abc1234")},
                                                      {QStringLiteral("MurmeloWhatsNew0"), QStringLiteral("новое")}});
    const Window root = DefaultRootWindow(keyboard);
    const Atom active = XInternAtom(keyboard, "_NET_ACTIVE_WINDOW", False);
    const auto activeWindow = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(keyboard, root, active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1)
            w = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return w;
    };
    const Window editorWindow = activeWindow();
    ASSERT_NE(editorWindow, Window(0));

    const std::vector<std::pair<const char*, std::function<QWidget*()>>> ours{
        {"a card", [] {
             auto* card = new QWidget;
             FloatingCard::setUpWindow(card, FloatingCard::Clicks::taken);
             card->setGeometry(900, 600, 300, 120);
             card->show();
             return card;
         }},
        {"the build plate", [] {
             BuildPanelController::shared().refresh();
             return BuildPanelController::shared().panel();
         }},
    };
    QString expected = QStringLiteral("Ключ");
    for (const auto& [what, show] : ours) {
        SCOPED_TRACE(what);
        const Window dialog = XCreateSimpleWindow(keyboard, root, 200, 200, 300, 200, 0, 0, 0xffffff);
        XMapWindow(keyboard, dialog);
        XSync(keyboard, False);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = dialog;
        ev.xclient.message_type = active;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;
        XSendEvent(keyboard, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XSync(keyboard, False);
        ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == dialog; }, 10));
        QWidget* window = show();
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(keyboard, Window(window->winId()), &a) && a.map_state == IsViewable;
        }, 10));
        XDestroyWindow(keyboard, dialog);
        XSync(keyboard, False);
        EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == editorWindow; }, 10))
            << "the focus went to window " << activeWindow() << ", not to the editor " << editorWindow;
        XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, XK_z), True, 0);
        XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, XK_z), False, 60);
        XSync(keyboard, False);
        expected += QLatin1Char('z');
        EXPECT_TRUE(test::waitUntil([&] { return editorText() == expected; }, 10)) << editorText().toStdString();
        if (window == BuildPanelController::shared().panel()) BuildPanelController::shared().hide();
        else delete window;
        expected = editorText();
    }
    Bundle::setInfoForTesting(std::nullopt);
}

// Plain dictations in a row into the editor: each joins the line with one space; a dictation
// at a line's start takes none.
TEST_F(RealAppReply, DictationsInARowJoinTheLineWithOneSpace) {
    startProgram("{}", 0);
    if (HasFatalFailure()) return;
    test::writeFile(home.filePath("scripts/default.txt"), "привет мир\n");
    putMessage(QStringLiteral("Встреча в пятницу."));
    if (HasFatalFailure()) return;
    QString expected = QStringLiteral("Встреча в пятницу.");
    for (int i = 0; i < 2; ++i) {
        speakAReply();
        expected += QStringLiteral(" привет мир");
        ASSERT_TRUE(test::waitUntil([&] { return editorText() == expected; }, 60))
            << editorText().toStdString() << "\n" << log().toStdString();
    }
    putMessage(QStringLiteral("Первая строка\n"));
    if (HasFatalFailure()) return;
    expected = QStringLiteral("Первая строка\nпривет мир");
    for (int i = 0; i < 3; ++i) {
        speakAReply();
        ASSERT_TRUE(test::waitUntil([&] { return editorText() == expected; }, 60))
            << editorText().toStdString() << "\n" << log().toStdString();
        expected += QStringLiteral(" привет мир");
    }
}

// A short message is all the window has to read: it is answered, and the labels of widgets
// the editor keeps hidden (a closed find bar, tooltips) do not go with it.
TEST_F(RealAppReply, AShortMessageIsAnsweredWithoutTheHiddenLabels) {
    startProgram("{}", 1);
    if (HasFatalFailure()) return;
    putMessage(SHORT_MESSAGE);
    if (HasFatalFailure()) return;
    const QStringList hidden = hiddenLabels();
    std::fprintf(stderr, "%s: %lld labels not on screen\n", qPrintable(app->name()), static_cast<long long>(hidden.size()));

    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return editorText().contains(REPLY); }, 60)) << log().toStdString();
    // The question ends its line: the answer starts on the next.
    EXPECT_EQ(editorText(), SHORT_MESSAGE + QLatin1Char('\n') + REPLY);
    ASSERT_EQ(cloud->requests().size(), 1);
    const QString body = quotedContext(0);
    EXPECT_TRUE(body.startsWith(SHORT_MESSAGE)) << requestBody(0).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Контекст экрана: текст окна, "))) << log().toStdString();
    for (const QString& label : hidden) EXPECT_FALSE(body.contains(label)) << label.toStdString();
    for (const char* label : {"Replace all", "Scroll Left", "Scroll Right"})
        EXPECT_FALSE(body.contains(QString::fromLatin1(label))) << label;
    EXPECT_FALSE(log().contains(QStringLiteral("Не нашёл текст"))) << log().toStdString();
}

// The capture route reads the window's document, not its menu bar: with the document's place
// from accessibility, and without one (accessibility off, or an application that tells no
// positions), where the window's own look gives the place.
TEST_F(RealAppReply, TheWindowCaptureReadsTheDocumentWithoutTheMenuBar) {
    putMessage(SHORT_MESSAGE);
    if (HasFatalFailure()) return;
    static linuxdesktop::QtWindowCapture& capture = *new linuxdesktop::QtWindowCapture;
    static linuxdesktop::TesseractRecognizer& recognizer = *new linuxdesktop::TesseractRecognizer;
    ScopedService<WindowCapture> captureScope(capture);
    ScopedService<TextRecognizer> recognizerScope(recognizer);

    const auto region = AXTextHarvester::documentRegion(appPid(), AXTextHarvester::timeBudget);
    ASSERT_TRUE(region) << "no document region";
    for (const std::optional<QRectF>& place : {region, std::optional<QRectF>()}) {
        const char* how = place ? "the place from accessibility" : "no place from accessibility";
        std::mutex lock;
        std::optional<QString> read;
        QString failure;
        bool done = false;
        WindowOCR::recognizeText(
            qint32(appPid()), std::nullopt,
            [&](std::optional<QString> text, std::optional<WindowOCR::Failure> failed) {
                std::lock_guard hold(lock);
                read = std::move(text);
                if (failed) failure = failed->description();
                done = true;
            },
            place);
        ASSERT_TRUE(test::waitUntil([&] { std::lock_guard hold(lock); return done; }, 60)) << how;
        std::lock_guard hold(lock);
        ASSERT_TRUE(read) << how << ": " << failure.toStdString();
        // Recognition may misread a letter; whole words come through.
        EXPECT_TRUE(read->contains(QStringLiteral("sales figures"))) << how << ": " << read->toStdString();
        // No line of menu words; a single word may stand in the document's own widgets (a search
        // field's "Search...").
        for (const QString& line : read->split(u'\n')) {
            int words = 0;
            for (const QString& word : MENU_WORDS)
                if (line.contains(QRegularExpression(QStringLiteral("\\b") + word + QStringLiteral("\\b")))) ++words;
            EXPECT_LT(words, 2) << how << ": " << line.toStdString() << " in: " << read->toStdString();
        }
        for (const char* word : {"File", "Help"})
            EXPECT_FALSE(read->contains(QString::fromLatin1(word))) << how << ": " << read->toStdString();
        // Nor the status bar under the document: the message's line is the last read (the caret
        // may be read after it).
        EXPECT_TRUE(read->trimmed().section(u'\n', -1).contains(QStringLiteral("Thursday"))) << how << ": " << read->toStdString();
    }
}

// A reply that fails shows its card, and the editor keeps the keyboard: the person's next
// shortcut or dictation goes to the editor, not to the card.
TEST_F(RealAppReply, AFailedReplyLeavesTheEditorActive) {
    startProgram("{}", 0, QJsonArray{QJsonObject{{"status", 500}, {"error", "The server had an error"}}});
    if (HasFatalFailure()) return;
    putMessage(SHORT_MESSAGE);
    if (HasFatalFailure()) return;
    const auto front = [&] {
        const auto app = workspace.frontmostApplication();
        return app ? app->pid : 0;
    };
    ASSERT_EQ(front(), appPid());
    const std::vector<Window> before = test::clientsOf(keyboard, program.processId());
    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return log().contains(QStringLiteral("окно результата: ")); }, 60)) << log().toStdString();
    EXPECT_GE(cloud->requests().size(), 1);
    // Once the window manager manages the card and has handled all asked of it until then: had
    // it been going to hand the card the focus, it would have.
    ASSERT_TRUE(test::waitUntil([&] { return test::clientsOf(keyboard, program.processId()).size() > before.size(); }, 20))
        << "the card never came up";
    ASSERT_TRUE(test::windowManagerCaughtUp(keyboard));
    EXPECT_EQ(front(), appPid()) << "the active window is no longer the editor";
    EXPECT_EQ(editorText(), SHORT_MESSAGE);
}

// With the switch off the reply waits in the card: the editor keeps exactly what it had.
TEST_F(RealAppReply, WithAutoInsertOffTheReplyGoesToTheCard) {
    startProgram(R"({"screenReply.autoInsertIntoField": false})", 1);
    if (HasFatalFailure()) return;
    putMessage();
    if (HasFatalFailure()) return;
    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return log().contains(QStringLiteral("Ответ на экран: предпросмотр — настройка выключена")); }, 60))
        << log().toStdString();
    EXPECT_EQ(cloud->requests().size(), 1);
    EXPECT_TRUE(requestBody(0).contains(QStringLiteral("quarterly report is almost ready")));
    EXPECT_EQ(editorText(), MESSAGE);
}

}  // namespace
