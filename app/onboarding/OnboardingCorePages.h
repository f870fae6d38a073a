#pragma once
#include "onboarding/FirstRunVoiceModel.h"
#include "onboarding/OnboardingHotkeyPages.h"
#include "onboarding/OnboardingState.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace murmelo {

class OnboardingOption;
class PermissionCard;

namespace OnboardingReady {
// The sign on a tile's key cap: the word the key carries ("Ctrl", "Alt", "Shift", "Fn"); a
// dash for no key or a code no hotkey has.
QString keyGlyph(std::optional<qint64> code);
// The polish option's detail: "Правый Shift" for right Shift, the picker's name of any other
// key, and the picker's no-key title when polish has no key.
QString polishDetail(std::optional<qint64> polishKey);
// The layout option's detail for whether a Russian input source is enabled.
QString layoutDetail(bool available);
// How the first voice model stands, for the last line.
struct ModelLineInput {
    VoiceModelPreparationPhase phase;
    double progress = 0;
    // The reason of the last failure, in the interface's words.
    QString failure;
    // Downloads begun so far, the current one included.
    int attempt = 0;
};
// The last line: whether voice input can be used already, and if not, why not: the download
// with its progress, or the failure with its reason and where to get the model later.
QString modelLine(const ModelLineInput& in);
inline QString modelLine(VoiceModelPreparationPhase phase) { return modelLine(ModelLineInput{phase}); }
inline constexpr double UNAVAILABLE_OPACITY = 0.55;
}  // namespace OnboardingReady

namespace OnboardingPermissions {
// The permissions page's headline for how many of the two permissions are granted.
QString headline(int granted);
}  // namespace OnboardingPermissions

// What the permissions and ready pages read beside the flow state, asked afresh at every
// refresh.
struct OnboardingPageReadings {
    std::function<bool()> micGranted;
    std::function<bool()> micDenied;
    std::function<bool()> axGranted;
    std::function<bool()> typingFixAvailable;
    std::function<VoiceModelPreparationPhase()> modelPhase;
    // Progress, failure and attempt of the model beside its phase; none reads the phase alone.
    std::function<OnboardingReady::ModelLineInput()> modelDetail;
};

// The selection page: a headline column and a still card with a draft message, the action
// chips with the first one lit and the rewritten message. Nothing on it responds.
class OnboardingSelectionPage : public OnboardingPage {
public:
    OnboardingSelectionPage(bool dark, bool motionEnabled, QWidget* parent = nullptr);
    void refresh() override {}
    QString title() const;
    // The chips' titles, in order, and which of them is lit.
    QStringList chips() const;
    int litChip() const { return 0; }

private:
    QLabel* title_;
    QStringList chips_;
};

// The permissions page: the microphone and accessibility cards over the permission status,
// each with its request button until granted, then a "✓".
class OnboardingPermissionsPage : public OnboardingPage {
public:
    OnboardingPermissionsPage(OnboardingPageReadings readings, const OnboardingActions& actions, bool dark,
                              QWidget* parent = nullptr);
    void refresh() override;
    QString title() const;
    PermissionCard* micCard() const { return mic_; }
    PermissionCard* axCard() const { return ax_; }

private:
    struct Look {
        bool micGranted, micDenied, axGranted, micPane, axPane;
        bool noSoundServer;  // the microphone cannot be had until a sound server runs
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    OnboardingPageReadings readings_;
    OnboardingActions actions_;
    bool dark_;
    QLabel* title_;
    QVBoxLayout* cards_;
    std::optional<Look> shown_;
    PermissionCard* mic_ = nullptr;
    PermissionCard* ax_ = nullptr;
};

// The ready page: the three everyday gestures with the chosen keys, the four feature
// switches (layout and polish with a link to their side page) and the voice model's state.
class OnboardingReadyPage : public OnboardingPage {
public:
    OnboardingReadyPage(OnboardingState& st, OnboardingPageReadings readings, const OnboardingActions& actions,
                        bool dark, QWidget* parent = nullptr);
    void refresh() override;
    QString title() const;
    // The key caps of the dictation and command tiles, and the selection tile's "Aa".
    QStringList tileSymbols() const { return symbols_; }
    // The keys' names as the tiles speak them.
    QStringList tileKeyNames() const { return keyNames_; }
    OnboardingOption* layoutOption() const { return options_[0]; }
    OnboardingOption* polishOption() const { return options_[1]; }
    OnboardingOption* meetingsOption() const { return options_[2]; }
    OnboardingOption* clipboardOption() const { return options_[3]; }
    QLabel* modelLine() const { return model_; }
    // Ends the introduction without the model; shown only while its download has failed.
    QAbstractButton* laterLink() const { return later_; }

private:
    struct Look {
        qint64 dictation;
        std::optional<qint64> command, polish;
        bool layout, polishOn, meetings, clipboard, available;
        QString polishMissing;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void rebuild(const Look& l);

    OnboardingState& st_;
    OnboardingPageReadings readings_;
    OnboardingActions actions_;
    bool dark_;
    QLabel* title_;
    QVBoxLayout* column_;
    QWidget* tiles_ = nullptr;
    QWidget* optionRows_ = nullptr;
    std::array<OnboardingOption*, 4> options_{};
    QLabel* model_;
    QAbstractButton* later_;
    QStringList symbols_, keyNames_;
    std::optional<Look> shown_;
};

}  // namespace murmelo
