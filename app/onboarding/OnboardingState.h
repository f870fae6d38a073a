#pragma once
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>

namespace murmelo {

// The pages: five core ones and the two side pages opened from the ready page.
enum class OnboardingStep : int { voice = 0, command = 1, selection = 2, permissions = 3, ready = 4, layout = 5, polish = 6 };

namespace OnboardingSteps {
inline constexpr std::array<OnboardingStep, 7> allCases{OnboardingStep::voice,  OnboardingStep::command,
                                                         OnboardingStep::selection, OnboardingStep::permissions,
                                                         OnboardingStep::ready,  OnboardingStep::layout,
                                                         OnboardingStep::polish};
std::optional<OnboardingStep> fromRaw(qint64 raw);
// Position among the core pages; none for the side pages.
std::optional<int> coreIndex(OnboardingStep step);
}  // namespace OnboardingSteps

// The spoken-command example chosen on the command page.
enum class OnboardingCommandDemo { reply, explain, recipe };

// Reads and writes of the settings the flow mirrors, through the subsystems that own them.
class OnboardingSettingsOwners {
public:
    virtual ~OnboardingSettingsOwners() = default;
    // Key codes in force; none for a key switched off or colliding.
    virtual qint64 dictationKey() = 0;
    virtual std::optional<qint64> commandKey() = 0;
    virtual std::optional<qint64> polishKey() = 0;
    virtual void setHotkey(qint64 code) = 0;
    virtual void setCommandHotkey(qint64 code) = 0;
    virtual void setPolishHotkey(qint64 code) = 0;
    virtual void disablePolishHotkey() = 0;
    virtual bool layoutEnabled() = 0;
    virtual void setLayoutEnabled(bool on) = 0;
    virtual bool typingFixLanguagesAvailable() = 0;
    virtual bool polishEnabled() = 0;
    virtual void setPolishEnabled(bool on) = 0;
    // Why polish cannot be switched on (no local corrector), in one line; empty when it can.
    virtual QString correctorMissingReason() = 0;
    virtual void setQuickActionsEnabled(bool on) = 0;
    virtual bool meetingsEnabled() = 0;
    virtual void setMeetingsEnabled(bool on) = 0;
    virtual bool clipboardEnabled() = 0;
    virtual void setClipboardEnabled(bool on) = 0;
    virtual void setSelectedModelID(const QString& id) = 0;
};

// The flow state every page reads. It stores no setting itself: the mirrored ones are read
// back from their owners after each change, so the pages show what is in force. Every
// assignment announces a change, also of an equal value.
class OnboardingState : public QObject {
    Q_OBJECT
public:
    explicit OnboardingState(OnboardingSettingsOwners& owners, QObject* parent = nullptr);

    OnboardingStep step() const { return step_; }
    bool permissionsOnly() const { return permissionsOnly_; }
    qint64 dictationKey() const { return dictationKey_; }
    std::optional<qint64> commandKey() const { return commandKey_; }
    std::optional<qint64> polishKey() const { return polishKey_; }
    bool layoutOn() const { return layoutOn_; }
    bool polishOn() const { return polishOn_; }
    // Empty while the local corrector can start; else the one-line reason the polish switches show.
    QString polishMissing() const { return polishMissing_; }
    bool meetingsOn() const { return meetingsOn_; }
    bool clipboardOn() const { return clipboardOn_; }
    OnboardingCommandDemo commandDemo() const { return commandDemo_; }
    bool modelAttention() const { return modelAttention_; }

    void setStep(OnboardingStep v) { assign(step_, v); }
    void setPermissionsOnly(bool v) { assign(permissionsOnly_, v); }
    void setCommandDemo(OnboardingCommandDemo v) { assign(commandDemo_, v); }
    void setModelAttention(bool v) { assign(modelAttention_, v); }

    void refreshHotkeys();
    void refreshSettings();
    void selectDictationKey(qint64 code);
    void selectCommandKey(qint64 code);
    void selectPolishKey(std::optional<qint64> code);

signals:
    void changed();

private:
    template <class T>
    void assign(T& field, const T& value) {
        field = value;
        emit changed();
    }

    OnboardingSettingsOwners& owners_;
    OnboardingStep step_ = OnboardingStep::voice;
    bool permissionsOnly_ = false;
    qint64 dictationKey_ = 54;
    std::optional<qint64> commandKey_ = 61;
    std::optional<qint64> polishKey_ = 60;
    bool layoutOn_ = false;
    bool polishOn_ = false;
    QString polishMissing_;
    bool meetingsOn_ = false;
    bool clipboardOn_ = false;
    OnboardingCommandDemo commandDemo_ = OnboardingCommandDemo::reply;
    bool modelAttention_ = false;
};

// The fifteen callbacks through which the window's controls reach the controller.
struct OnboardingActions {
    std::function<void()> next;
    std::function<void()> back;
    std::function<void(qint64)> pickDictationKey;
    std::function<void(qint64)> pickCommandKey;
    std::function<void(std::optional<qint64>)> pickPolishKey;
    std::function<void()> toggleLayout;
    std::function<void()> togglePolish;
    std::function<void()> toggleMeetings;
    std::function<void()> toggleClipboard;
    std::function<void()> requestMic;
    std::function<void()> requestAX;
    std::function<void()> retryModel;
    std::function<void()> showLayout;
    std::function<void()> showPolish;
    std::function<void()> close;
    // Ends the introduction without the voice model, which is then got in the settings.
    std::function<void()> later;

    // A record whose callbacks all do nothing, for views shown without a controller.
    static const OnboardingActions& noop();
};

}  // namespace murmelo
