#include "onboarding/OnboardingModelStatus.h"

#include "onboarding/OnboardingTestSupport.h"
#include "LocalHttpServer.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "base/Defaults.h"
#include "dictation/DictationSeam.h"
#include "dictation/ServerManager.h"
#include "onboarding/VoiceModelTestSupport.h"
#include "onboarding/OnboardingMotion.h"
#include "ui/AppPalette.h"
#include "ui/Water.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <gtest/gtest.h>

using namespace murmelo;
using Phase = VoiceModelPreparationPhase;

namespace {

using test::serverConfig;

// A transfer the test drives by hand through its three callbacks.
class ScriptedDownload : public Downloader {
public:
    ScriptedDownload(qint64 minimum, Downloader** slot) : Downloader(minimum), slot_(slot) {}
    void start(const QUrl&, const QString&, const std::optional<QString>&) override { *slot_ = this; }

private:
    Downloader** slot_;
};

using Owners = test::KeyKeepingOwners;

// The paints a widget gets.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    int paints = 0;
    int wholeCard = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (QRegion(widget_->rect()).subtracted(static_cast<QPaintEvent*>(event)->region()).isEmpty()) ++wholeCard;
        }
        return false;
    }

private:
    QWidget* widget_;
};

// Serves the paints that were asked for.
void drawAsked() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

int distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class OnboardingModelStatusTest : public ::testing::Test {
protected:
    OnboardingModelStatusTest() {
        AppPalette::setDark(false);
        FirstRunVoiceModel::Environment e;
        e.server = &server;
        e.makeDownloader = [this](qint64 minimum) { return std::make_unique<ScriptedDownload>(minimum, &download); };
        model = std::make_unique<FirstRunVoiceModel>(defaults, e);
        actions.retryModel = [this] { ++retries; };
        status = std::make_unique<OnboardingModelStatus>(*model, state, actions);
        status->show();
    }

    // The phases as the download reports them.
    void to(Phase phase, double progress = 0) {
        if (!download && phase != Phase::idle) model->requestPreparation(false);
        switch (phase) {
        case Phase::idle: break;
        case Phase::downloading: download->onProgress(progress, qint64(progress * 574000000), 574000000); break;
        case Phase::verifying: download->onVerifying(); break;
        case Phase::ready:
            test::writeFile(server.modelURL(*modelWithID("q5")), "model");
            download->onDone(true, std::nullopt);
            break;
        case Phase::failed: download->onDone(false, QStringLiteral("HTTP 500")); break;
        }
        if (phase == Phase::ready || phase == Phase::failed) download = nullptr;
        env.runPending();
    }

    // The card over a light backdrop, as the window's top bar lays it.
    QImage render(const QString& name, OnboardingModelStatus* widget = nullptr) {
        if (!widget) widget = status.get();
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(246, 248, 250));
        QPainter p(&image);
        widget->render(&p);
        p.end();
        // Set to a folder to look at the renders.
        const QString dir = qEnvironmentVariable("MURMELO_RENDER_DIR");
        if (!dir.isEmpty()) image.save(QDir(dir).filePath("model-status-" + name + ".png"));
        return image;
    }
    QRgb barPixel(const QImage& image, double x) {
        const QRectF bar = status->barRect();
        return image.pixel(int(bar.left() + x), int(bar.center().y()));
    }

    test::TestEnvironment env;
    Defaults defaults;
    ScopedService<Defaults> defaultsScope{defaults};
    DictationSeam seam;
    ScopedService<DictationSeam> seamScope{seam};
    ServerManager server{serverConfig(env.root())};
    Owners owners;
    OnboardingState state{owners};
    OnboardingActions actions;
    int retries = 0;
    Downloader* download = nullptr;
    std::unique_ptr<FirstRunVoiceModel> model;
    std::unique_ptr<OnboardingModelStatus> status;
};

}  // namespace

TEST_F(OnboardingModelStatusTest, EachPhaseDrawsItsTitleBarAndAmount) {
    struct Case {
        const char* name;
        Phase phase;
        double progress;
        QString title, amount;
        double fill;  // of the 252-point bar; 0: no bar
    };
    const std::vector<Case> cases{
        {"idle", Phase::idle, 0, "Голосовой ввод готовится", "Скачано 0 из 547 МБ", 7},
        {"start", Phase::downloading, 0, "Голосовой ввод готовится", "Скачано 0 из 547 МБ", 7},
        {"half", Phase::downloading, 0.5, "Голосовой ввод готовится", "Скачано 274 из 547 МБ", 126},
        {"verifying", Phase::verifying, 1, "Проверяем голосовой ввод", "Скачано 547 из 547 МБ", 252},
        {"ready", Phase::ready, 1, "Голосовой ввод готов", "Скачано 547 из 547 МБ", 252},
    };
    // Its glint stays at the start of the fill.
    OnboardingModelStatus still(*model, state, actions, false);
    still.show();
    EXPECT_EQ(still.width(), 274);
    QRgb bareTrack = 0;
    for (const Case& c : cases) {
        to(c.phase, c.progress);
        env.advance(1);  // past the bar's 0.28 s
        EXPECT_EQ(onboardingModelTitle(model->phase()), c.title) << c.name;
        EXPECT_EQ(onboardingModelAmount(*model), c.amount) << c.name;
        EXPECT_DOUBLE_EQ(still.fillWidth(), c.fill) << c.name;
        const QImage image = render(c.name, &still);
        if (c.fill < 100) {
            bareTrack = barPixel(image, 240);
        } else {
            EXPECT_GT(distance(barPixel(image, c.fill - 3), bareTrack), 30) << c.name << ": filled to here";
        }
        // Past the fill and its glow the track is bare all the way.
        if (c.fill < 200) {
            EXPECT_LT(distance(barPixel(image, c.fill + 40), bareTrack), 6) << c.name;
        }
    }
}

TEST_F(OnboardingModelStatusTest, AFailureShowsTheWarningDotAndARetryInPlaceOfTheBar) {
    to(Phase::downloading, 0.2);
    const QImage before = render("downloading");
    to(Phase::failed);
    const QImage failed = render("failed");
    EXPECT_EQ(onboardingModelTitle(model->phase()), "Не удалось скачать модель");
    EXPECT_EQ(onboardingModelAmount(*model), "Проверьте подключение");
    // A screen reader hears the card as it is drawn.
    EXPECT_EQ(status->accessibleName(), "Не удалось скачать модель");
    EXPECT_EQ(status->accessibleDescription(), "Проверьте подключение");
    EXPECT_TRUE(status->barRect().isEmpty());
    EXPECT_FALSE(status->glintShown());

    // The dot at the start of the first line: teal before, the warning colour now.
    const Water w{false, true};
    const QPoint dot(14, int(status->retryRect().top() - 6 - 8) / 2 + 8);
    EXPECT_LT(distance(failed.pixel(dot), w.warn().rgb()), 40);
    EXPECT_GT(distance(before.pixel(dot), w.warn().rgb()), 60);

    const QPointF at = status->retryRect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, status->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, status->mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(status.get(), &press);
    QCoreApplication::sendEvent(status.get(), &release);
    EXPECT_EQ(retries, 1);
}

TEST_F(OnboardingModelStatusTest, TheGlintSweepsTheFillUnlessMotionIsReduced) {
    // It set off when the card came on screen, at the start of the fill.
    EXPECT_DOUBLE_EQ(status->glintOffset(), 0);
    to(Phase::downloading, 0.5);
    env.advance(1.25);
    EXPECT_NEAR(status->glintOffset(), 126 - 7, 0.5);
    env.advance(1.25);
    EXPECT_NEAR(status->glintOffset(), 0, 0.5);
    to(Phase::verifying);
    env.advance(1.25);
    EXPECT_NEAR(status->glintOffset(), 252 - 7, 0.5);
    to(Phase::ready);
    EXPECT_FALSE(status->glintShown());

    defaults.set("reduceMotion", true);
    FirstRunVoiceModel::Environment plain;
    plain.server = &server;
    FirstRunVoiceModel fresh(defaults, plain);
    OnboardingModelStatus stillFresh(fresh, state, actions);
    stillFresh.show();
    env.advance(0.6);
    EXPECT_TRUE(stillFresh.glintShown());
    EXPECT_EQ(stillFresh.glintOffset(), 0);
}

TEST_F(OnboardingModelStatusTest, AttentionGrowsAndTintsTheCardForAMoment) {
    const QImage rest = render("rest");
    state.setModelAttention(true);
    EXPECT_EQ(status->attention(), 0);
    env.advance(0.09);
    EXPECT_GT(status->attention(), 0.2);
    EXPECT_LT(status->attention(), 0.8);
    env.advance(0.09);
    EXPECT_EQ(status->attention(), 1);
    const QImage lit = render("attention");
    // The teal wash inside the card, away from the text and the bar.
    const QPoint inside(200, 4);
    EXPECT_LT(qRed(lit.pixel(inside)), qRed(rest.pixel(inside)) - 2);
    state.setModelAttention(false);
    env.advance(0.18);
    EXPECT_EQ(status->attention(), 0);
    EXPECT_EQ(render("rest-again").pixel(inside), rest.pixel(inside));
}

// The glint asks for frames only while its card can be seen: hidden, covered or closed, no
// timer of its stays behind, and it goes on when the card shows again.
TEST_F(OnboardingModelStatusTest, TheGlintsFramesStopWhileTheCardCannotBeSeen) {
    to(Phase::downloading, 0.5);
    ASSERT_GT(env.queue().pendingTimers(), 0u);
    // Some twenty frames a second, not sixty.
    const double start = env.clock().uptime();
    int frames = 0;
    while (env.clock().uptime() - start < 1.0 - 1e-6 && env.queue().fireNext()) ++frames;
    EXPECT_NEAR(frames, 20, 1);

    struct Case {
        const char* what;
        std::function<void()> away, back;
    };
    const Case cases[] = {
        {"hidden", [this] { status->hide(); }, [this] { status->show(); }},
        {"covered", [this] { status->setProperty(OnboardingMotion::COVERED_PROPERTY, true); },
         [this] { status->setProperty(OnboardingMotion::COVERED_PROPERTY, false); }},
    };
    for (const Case& c : cases) {
        c.away();
        env.advance(0.1);  // a frame that was on its way
        EXPECT_EQ(env.queue().pendingTimers(), 0u) << c.what;
        c.back();
        EXPECT_GT(env.queue().pendingTimers(), 0u) << c.what;
    }
    status.reset();
    env.advance(0.1);
    EXPECT_EQ(env.queue().pendingTimers(), 0u) << "closed";
}

// At the start of a download the fill is no wider than the glint: it has no way to go, and
// the card asks for no frames until the fill grows.
TEST_F(OnboardingModelStatusTest, AGlintWithNoRoomToTravelAsksForNoFrames) {
    to(Phase::downloading, 0.0);
    env.advance(1);
    EXPECT_EQ(env.queue().pendingTimers(), 0u);
    EXPECT_TRUE(status->glintShown());
    to(Phase::downloading, 0.5);
    env.advance(1);  // past the bar's glide: the glint travels on its own
    EXPECT_GT(env.queue().pendingTimers(), 0u);
}

// A fast line reports every 64 KB, a hundred times a second. The card is drawn again only
// where a report shows: a whole megabyte more in the amount line, half a pixel more of bar;
// and the last figures are the ones on screen.
TEST_F(OnboardingModelStatusTest, AFastDownloadRepaintsOnlyWhatItsReportsChange) {
    status.reset();
    // In a window, as in the introduction's top bar.
    QWidget window;
    window.resize(400, 120);
    auto& still = *new OnboardingModelStatus(*model, state, actions, false, &window);
    window.show();
    const qint64 total = 574000000;
    qint64 written = 200 * 1048576;
    to(Phase::downloading, double(written) / total);
    env.advance(1);
    drawAsked();
    PaintLog log(&still);
    int amounts = 0;
    QString amount = still.accessibleDescription();
    for (int read = 0; read < 400; ++read) {
        written += 65536;
        download->onProgress(double(written) / total, written, total);
        env.runPending();
        env.advance(0.01);
        drawAsked();
        if (still.accessibleDescription() != amount) ++amounts, amount = still.accessibleDescription();
    }
    // 25 MB more: 25 new amounts, and 11.5 points of bar in half points.
    EXPECT_EQ(amounts, 25);
    EXPECT_GT(log.paints, 0);
    EXPECT_LE(log.paints, 25 + 23 + 2);
    EXPECT_EQ(log.wholeCard, 0);
    EXPECT_EQ(amount, QStringLiteral("Скачано 225 из 547 МБ"));
    EXPECT_NEAR(still.fillWidth(), 252.0 * double(written) / total, 1e-9);

    // What is on screen is what a card made now for the same figures shows, but for less than
    // half a pixel of the fill's end.
    OnboardingModelStatus fresh(*model, state, actions, false);
    fresh.show();
    const QImage shown = render("streamed", &still), now = render("fresh", &fresh);
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (distance(shown.pixel(x, y), now.pixel(x, y)) > 2) ++differing;
    EXPECT_LE(differing, 2 * int(OnboardingModelProgress::HEIGHT) + 4);
}
