#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace murmelo {

// What the reply settings window shows, worked out from the stored settings: the route
// picker, whether the key controls take input, the route's status and where the key comes
// from. The window only draws it.
struct QuickReplySettingsModel {
    enum class Tone { green, orange, secondary, red };
    // Picker items by index.
    static constexpr int agentIndex = 0;
    static constexpr int cloudIndex = 1;
    // A key must be longer than this, after trimming, to be stored.
    static constexpr int minKeyLength = 19;

    int routeIndex = cloudIndex;
    bool keyControlsEnabled = true;
    QString routeStatus;
    QString keyStatus;
    Tone keyTone = Tone::secondary;
    // The key field's text; a stored key is never shown back.
    QString keyField;

    void refresh();
    void pickRoute(int index);
    void save();
    void removeKey();

    // None: the command key is switched off, and the help says where to choose it.
    static QString helpText(const std::optional<QString>& hotkeyName);
    // The name of the switch that puts a ready reply straight into the field; the help names it
    // by the same words.
    static QString autoInsertTitle();
};

// "Ondrix - команды": how spoken commands are answered and the personal key of the cloud
// route. Built on the first show and kept; closing only hides it. Main thread only.
class QuickReplySettingsWindow {
public:
    static QuickReplySettingsWindow& shared();

    // Builds the window when there is none, refreshes it and brings it to the front.
    void show();
    bool isVisible() const;
    QWidget* window() const { return window_; }
    // Tests: the next show builds the window anew (in the language of that moment).
    void forgetWindowForTesting() { delete window_.data(); }
    const QuickReplySettingsModel& model() const { return model_; }

    // The controls' actions.
    void pickRoute(int index);
    void save();
    void removeKey();

private:
    QuickReplySettingsWindow() = default;
    void build();
    // Puts the model into the controls.
    void draw();
    // As tall as the texts need at the window's width.
    void fitHeight();
    // While the key store has not answered the status says so; its answer redraws the window.
    void redrawWhenTheKeyIsRead();

    QuickReplySettingsModel model_;
    bool waitingForKey_ = false;
    QPointer<QWidget> window_;
    QPointer<QComboBox> routePicker_;
    QPointer<QLabel> routeStatusLabel_;
    QPointer<QLineEdit> keyField_;
    QPointer<QLabel> statusLabel_;
    QPointer<QPushButton> removeButton_;
    QPointer<QPushButton> saveButton_;
};

}  // namespace murmelo
