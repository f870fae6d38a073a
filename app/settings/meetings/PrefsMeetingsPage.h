#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;

namespace murmelo {

class PrefsHint;
class PrefsPicker;
class PrefsPill;
class PrefsSettingsRow;
class PrefsSwitch;
class PrefsToggleRow;
class PrefsVoiceModelsRow;

// A small capsule with a word on it; it does nothing when clicked.
class PrefsBadge : public QWidget {
public:
    PrefsBadge(const QString& text, const QColor& colour, double padH, double padV, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QColor colour() const { return colour_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor colour_;
    double padH_, padV_;
};

// The meetings page: the recording card, the notes card and the storage card.
class PrefsMeetingsPage : public QWidget {
public:
    // The retention choices in the picker's order: 7, 30, forever (-1), after the transcript (0).
    static QList<PrefsOption<qint64>> retentionOptions();

    PrefsMeetingsPage(PrefsState& st, PrefsMeetingsActions& ctl, bool& showMeetingAudioHelp, const Water& w,
                      QWidget* parent = nullptr);

    PrefsToggleRow* gestureRow() const { return gesture_; }
    // The hint under the gesture row, shown only while the double press is available.
    PrefsHint* gestureHint() const { return gestureHint_; }
    PrefsSwitch* polishSwitch() const { return polish_; }
    PrefsSettingsRow* polishRow() const { return polishRow_; }
    QAbstractButton* audioHelpHeader() const { return audioHeader_; }
    QString audioHelpChevron() const;
    // The help text, shown only while open.
    PrefsHint* audioHelp() const { return audioHelp_; }
    PrefsPicker* retentionPicker() const { return retention_; }
    PrefsPill* openPill() const { return open_; }
    PrefsVoiceModelsRow* voiceModelsRow() const { return voiceModels_; }

    void sync();

private:
    static QString polishHint();
    void rebuildPicker();

    PrefsState& st_;
    PrefsMeetingsActions& ctl_;
    bool& showAudioHelp_;
    Water w_;
    PrefsToggleRow* gesture_ = nullptr;
    PrefsHint* gestureHint_ = nullptr;
    QWidget* gestureHintBox_ = nullptr;
    PrefsSwitch* polish_ = nullptr;
    PrefsSettingsRow* polishRow_ = nullptr;
    QAbstractButton* audioHeader_ = nullptr;
    PrefsHint* audioHelp_ = nullptr;
    QWidget* audioHelpBox_ = nullptr;
    QWidget* retentionRow_ = nullptr;
    PrefsPicker* retention_ = nullptr;
    PrefsPill* open_ = nullptr;
    PrefsVoiceModelsRow* voiceModels_ = nullptr;
};

}  // namespace murmelo
