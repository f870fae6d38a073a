#pragma once
#include "input/HotkeyDef.h"
#include "onboarding/FirstRunVoiceModel.h"
#include "onboarding/OnboardingState.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace murmelo {

class OnboardingKeyMenu;
class OnboardingFlowTrail;

// A page of the introduction: built when its step comes up, then refreshed in place on every
// change of the flow state, so that its motions run on undisturbed.
class OnboardingPage : public QWidget {
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
};

namespace OnboardingVoice {
// The title for the first voice model's preparation phase.
QString title(VoiceModelPreparationPhase phase);
}  // namespace OnboardingVoice

namespace OnboardingCommand {
inline constexpr qint64 RECOMMENDED = 61;
// The command keys on offer: every option but the dictation key, in picker order.
QList<HotkeyDef> commandOptions(qint64 dictationKey);
// The sign in the invocation chip's key tile; a dash for no key or a code no option has.
QString keySign(std::optional<qint64> commandKey);
// The key the page offers when the command has none: the recommended one unless it dictates,
// else the first on offer.
std::optional<qint64> freeKey(qint64 dictationKey);
// Why the command page cannot go on without a key.
QString missingKeyText(qint64 dictationKey);
struct Example {
    QString button, source, prompt, result;
};
Example example(OnboardingCommandDemo demo);
// Only the reply example reminds that the user sends it.
bool showsReview(OnboardingCommandDemo demo);
QString review();
}  // namespace OnboardingCommand

// The first page: hold a key and speak. The title follows the voice model's phase; the one
// control is the dictation-key picker, whose choice goes to `pickDictationKey`.
class OnboardingVoicePage : public OnboardingPage {
public:
    OnboardingVoicePage(OnboardingState& st, std::function<VoiceModelPreparationPhase()> phase,
                        const OnboardingActions& actions, bool dark, bool motionEnabled, QWidget* parent = nullptr);
    void refresh() override;
    OnboardingKeyMenu& picker() { return *picker_; }
    QString title() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    OnboardingState& st_;
    std::function<VoiceModelPreparationPhase()> phase_;
    QWidget* stack_;
    QLabel* title_;
    OnboardingKeyMenu* picker_;
    OnboardingFlowTrail* trail_;
};

// The command page: the command-key picker, and a card that plays one of three worked
// examples, chosen by its example buttons.
class OnboardingCommandPage : public OnboardingPage {
public:
    OnboardingCommandPage(OnboardingState& st, const OnboardingActions& actions, bool dark, bool motionEnabled,
                          QWidget* parent = nullptr);
    void refresh() override;
    OnboardingKeyMenu& picker() { return *picker_; }
    QList<QAbstractButton*> exampleButtons() const { return buttons_; }
    // What the card shows now.
    QString source() const;
    QString prompt() const;
    QString result() const;
    QString keySign() const;
    bool reviewShown() const;
    // Why the command page cannot go on, and the free key it offers; shown only without a key.
    QLabel* missingKeyLine() const { return clash_; }
    QAbstractButton* takeKeyLink() const { return fix_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    OnboardingState& st_;
    QWidget* row_;
    OnboardingKeyMenu* picker_;
    QList<QAbstractButton*> buttons_;
    QLabel* source_;
    QWidget* chip_;
    QWidget* tile_;
    QLabel* prompt_;
    QLabel* result_;
    QLabel* review_;
    QLabel* clash_;
    QAbstractButton* fix_;
    OnboardingFlowTrail* trail_;
};

}  // namespace murmelo
