#pragma once
// The onboarding controller's neighbours on fakes, for its own tests and the end-to-end ones.
#include "input/HotkeyDef.h"
#include "onboarding/MagicOnboarding.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/PermissionsOnboarding.h"
#include "sim/SimScreens.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace murmelo::test {

// Settings owners that keep the keys as the hotkey store does, the rest fixed: a command key
// equal to the dictation key, or negative, is in force as none.
class KeyKeepingOwners final : public OnboardingSettingsOwners {
public:
    qint64 dictation = 54;
    qint64 command = 61;
    qint64 dictationKey() override { return dictation; }
    std::optional<qint64> commandKey() override {
        return command == dictation || command < 0 ? std::nullopt : std::optional<qint64>(command);
    }
    std::optional<qint64> polishKey() override { return 60; }
    void setHotkey(qint64 code) override { dictation = code; }
    void setCommandHotkey(qint64 code) override { command = code; }
    void setPolishHotkey(qint64) override {}
    void disablePolishHotkey() override {}
    bool layoutEnabled() override { return false; }
    void setLayoutEnabled(bool) override {}
    bool typingFixLanguagesAvailable() override { return true; }
    bool polishEnabled() override { return false; }
    void setPolishEnabled(bool) override {}
    QString correctorMissingReason() override { return {}; }
    void setQuickActionsEnabled(bool) override {}
    bool meetingsEnabled() override { return false; }
    void setMeetingsEnabled(bool) override {}
    bool clipboardEnabled() override { return false; }
    void setClipboardEnabled(bool) override {}
    void setSelectedModelID(const QString&) override {}
};

// The neighbours on fakes: settings owners that keep their values and note each write,
// permissions, the first model, a recording stand-in of the window and of the welcome scene.
class FakeOnboardingNeighbours final : public OnboardingNeighbours {
public:
    QStringList calls;
    PermissionsOnboarding* controller = nullptr;

    qint64 dictation = 54;
    std::optional<qint64> command = 61, polishKeyCode = 60;
    bool layout = false, typingFix = true, polish = false, meetings = true, clipboard = true;
    // Empty: the local corrector can start.
    QString correctorMissing;
    bool mic = false, ax = false, noSoundServer = false, downloaded = false, ready = false, failed = false, usable = true;
    bool exists = false, visible = false, screen = true, magicShowing = false, magicStarts = true;
    OnboardingActions actions;
    std::function<void()> arrival, completion;
    std::function<void(MagicCompletionReason)> result;
    // When set, the welcome scene is this presenter's.
    MagicOnboarding* presenter = nullptr;
    // Where "panel show" goes besides the list, when a test has a quick panel.
    std::function<void()> quickPanel;

    qint64 dictationKey() override { return dictation; }
    std::optional<qint64> commandKey() override { return command == dictation ? std::nullopt : command; }
    std::optional<qint64> polishKey() override { return polishKeyCode; }
    void setHotkey(qint64 code) override { note("hotkey", code), dictation = code; }
    void setCommandHotkey(qint64 code) override {
        note("commandHotkey", code);
        command = code < 0 ? std::nullopt : std::optional<qint64>(code);
    }
    void setPolishHotkey(qint64 code) override { note("polishHotkey", code), polishKeyCode = code; }
    void disablePolishHotkey() override { calls << "polishHotkey off", polishKeyCode.reset(); }
    bool layoutEnabled() override { return layout; }
    void setLayoutEnabled(bool on) override { note("layout", on), layout = on; }
    bool typingFixLanguagesAvailable() override { return typingFix; }
    bool polishEnabled() override { return polish; }
    void setPolishEnabled(bool on) override { note("polish", on), polish = on; }
    QString correctorMissingReason() override { return correctorMissing; }
    void setQuickActionsEnabled(bool on) override { note("quickActions", on); }
    bool meetingsEnabled() override { return meetings; }
    void setMeetingsEnabled(bool on) override { note("meetings", on), meetings = on; }
    bool clipboardEnabled() override { return clipboard; }
    void setClipboardEnabled(bool on) override { note("clipboard", on), clipboard = on; }
    void setSelectedModelID(const QString& id) override { calls << "model " + id; }

    void refreshPermissions() override {}
    bool microphoneGranted() override { return mic; }
    bool accessibilityGranted() override { return ax; }
    bool soundServerMissing() override { return noSoundServer; }
    void requestMicrophone() override { calls << "request mic"; }
    void requestAccessibility() override { calls << "request AX"; }

    bool anyModelDownloaded() override { return downloaded; }
    bool modelReady() override { return ready; }
    bool selectedModelUsable() override { return usable; }
    bool modelFailed() override { return failed; }
    void modelBeginIfRequested() override { calls << "model continue"; }
    void modelRequestPreparation(bool preserving) override { note("model prepare preserving", preserving); }
    void modelUseExistingSelectionIfReady() override { calls << "model adopt"; }
    void modelRetry() override { calls << "model retry"; }
    void setModelUnattendedFailureHandler(std::function<void()>) override {}
    bool modelIsManagingSetup() override { return false; }

    bool windowExists() override { return exists; }
    void buildWindow(const OnboardingActions& a) override { exists = true, actions = a; }
    void showWindow() override { calls << "window show", visible = true; }
    bool windowVisible() override { return visible; }
    bool windowIsKey() override { return visible; }
    void closeWindow() override {
        calls << "window close";
        visible = false;
        if (controller) controller->windowWillClose();
    }
    void orderOutWindow() override { calls << "window out", visible = false; }
    bool hasScreen() override { return screen; }

    bool magicIsShowing() override { return presenter ? presenter->isShowing() : magicShowing; }
    bool showMagic(std::function<void()> onArrival, std::function<void(MagicCompletionReason)> onResult,
                   std::function<void()> done) override {
        calls << "magic";
        if (presenter)
            return presenter->show(sim::SimScreens::screen(QRectF(0, 0, 1440, 900)), std::nullopt, std::move(onArrival),
                                   true, std::move(onResult), std::move(done));
        if (!magicStarts) return false;
        magicShowing = true;
        arrival = std::move(onArrival), result = std::move(onResult), completion = std::move(done);
        return true;
    }

    void applyPresenceStyle() override { calls << "presence apply"; }
    void hideDrop() override { calls << "drop hide"; }
    void beginMagicWelcome() override { calls << "panel hold"; }
    void endMagicWelcome() override { calls << "panel release"; }
    void showQuickPanel() override {
        calls << "panel show";
        if (quickPanel) quickPanel();
    }
    void showDictationSettings() override { calls << "settings dictation"; }

private:
    void note(const char* what, qint64 value) { calls << QString::fromLatin1(what) + ' ' + QString::number(value); }
};

// Clicks the button, then lets the controls that the press replaced go.
inline void press(QAbstractButton* button) {
    button->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Picks the entry of this title from the picker's menu; false when it has none.
inline bool choose(OnboardingKeyMenu& picker, const QString& title) {
    std::unique_ptr<QMenu> menu(picker.buildMenu(nullptr));
    for (QAction* a : menu->actions())
        if (a->text() == title) {
            a->trigger();
            return true;
        }
    return false;
}

// A widget drawn offscreen with its children. With MURMELO_SCREENSHOT_DIR set, a render with a
// name is also saved there for a look.
inline QImage renderOffscreen(QWidget& w, const QString& name = {}) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty() && !name.isEmpty())
        image.save(dir + QStringLiteral("/onboarding-") + name + QStringLiteral(".png"));
    return image;
}

// The texts a page shows: its labels that are visible, in widget order.
inline QStringList visibleLabels(const QWidget& w) {
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisibleTo(&w)) out << l->text();
    return out;
}

// The key codes of the offered keys, in order.
inline QList<qint64> codes(const QList<HotkeyDef>& defs) {
    QList<qint64> out;
    for (const HotkeyDef& d : defs) out << d.code;
    return out;
}

// The pages in the onboarding frame, driven by the controller's own actions over fake
// neighbours; the test makes the view with the readings its pages need.
class OnboardingFrameTest : public ::testing::Test {
protected:
    ~OnboardingFrameTest() override {
        // Before the services a test scoped for the pages go.
        view.reset();
        onboarding.reset();
    }
    void makeView(OnboardingReadings readings) {
        onboarding = std::make_unique<PermissionsOnboarding>(fake, defaults);
        fake.controller = onboarding.get();
        onboarding->showPreview();
        fake.calls.clear();
        view = std::make_unique<OnboardingView>(onboarding->state(), std::move(readings), fake.actions, false);
        QObject::connect(&onboarding->state(), &OnboardingState::changed, view.get(), [this] { view->refresh(); });
    }
    OnboardingState& st() { return onboarding->state(); }
    template <class Page>
    Page* show(OnboardingStep step) {
        st().setStep(step);
        return dynamic_cast<Page*>(view->page());
    }

    TestEnvironment env;
    Defaults defaults;
    FakeOnboardingNeighbours fake;
    std::unique_ptr<PermissionsOnboarding> onboarding;
    std::unique_ptr<OnboardingView> view;
};

}  // namespace murmelo::test
