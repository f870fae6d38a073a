#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QLabel;
class QGridLayout;
class QVBoxLayout;

namespace murmelo {

class PrefsSwitch;

// What the home page's widgets are made with: the model, the window's actions, the way to
// other pages, the key pickers' open flags (view state that outlives the page) and the palette.
struct PrefsHomeView {
    PrefsState& st;
    PrefsHomeActions& ctl;
    PrefsHomeNavigation& nav;
    bool& homeDictationPickerOpen;
    bool& homeCommandPickerOpen;
    Water w;
};

// ---- what the cards show, from the model

// One row of a key picker's popover.
struct HomeKeyOption {
    qint64 code = 0;
    QString title;
    bool checked = false;
    bool enabled = true;
    bool operator==(const HomeKeyOption&) const = default;
};
// The popover's rows for a picker that shows `key`; in the command list the dictation key's
// row cannot be chosen. The command list's off entry follows them and is never checked.
std::vector<HomeKeyOption> homeKeyOptions(qint64 key, bool command, qint64 dictationKey, qint64 commandKey);

// One feature tile of the tools section.
struct HomeFeatureModel {
    QString title;
    QString icon;
    QString detail;
    bool on = false;
    bool enabled = true;
    QString toggleLabel;
    // Empty: the tooltip is the detail.
    QString help;
    QString tooltip() const { return help.isEmpty() ? detail : help; }
};
enum class HomeFeature { clipboard, correction, meetings, selection };
inline constexpr std::array<HomeFeature, 4> HOME_FEATURES{HomeFeature::clipboard, HomeFeature::correction,
                                                          HomeFeature::meetings, HomeFeature::selection};
HomeFeatureModel homeFeature(HomeFeature feature, const PrefsState& st);

// ---- the voice card

// A key picker's popover: a frameless popup under the face with an arrow pointing up at it.
// A click outside closes it; `closed` runs whenever it goes.
class PrefsKeyPopover : public QWidget {
public:
    static constexpr double arrowH = 8;
    static constexpr double arrowW = 16;
    static constexpr double minRowWidth = 180;

    PrefsKeyPopover(std::vector<HomeKeyOption> options, bool command, const Water& w, std::function<void(qint64)> pick,
                    std::function<void()> closed, QWidget* parent = nullptr);
    // Places it below `face` (global coordinates) with the arrow on the face's bottom centre.
    void showBelow(const QRect& face);
    QAbstractButton* option(qint64 code) const;
    QAbstractButton* offEntry() const { return off_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Water w_;
    std::vector<std::pair<qint64, QAbstractButton*>> rows_;
    QAbstractButton* off_ = nullptr;
    std::function<void()> closed_;
    double arrowX_ = 0;
};

// The face of a key picker: the key's title and "Изменить" on a rounded field, 228 wide.
class PrefsKeyFace : public QAbstractButton {
public:
    static constexpr double faceWidth = 228;
    static constexpr double minHeight = 32;
    PrefsKeyFace(const QString& rowTitle, qint64 key, const Water& w, QWidget* parent = nullptr);
    void setKey(qint64 key);
    qint64 key() const { return key_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString rowTitle_;
    qint64 key_;
    Water w_;
};

// The home page's voice card: the dictation and command rows, each leading to the dictation
// page, each ending in its key picker. The faces follow the model; a popover is made anew
// each time it opens.
class PrefsVoiceCard : public QWidget {
public:
    explicit PrefsVoiceCard(const PrefsHomeView& view, QWidget* parent = nullptr);
    PrefsKeyFace* face(bool command) const { return command ? commandFace_ : dictationFace_; }
    QAbstractButton* rowButton(bool command) const { return command ? commandRow_ : dictationRow_; }
    // The open popover of a picker, null while closed.
    PrefsKeyPopover* popover(bool command) const { return command ? commandPopover_ : dictationPopover_; }

private:
    QWidget* makeRow(bool command);
    void open(bool command);
    bool& openFlag(bool command);

    PrefsHomeView view_;
    Water w_;
    PrefsKeyFace* dictationFace_ = nullptr;
    PrefsKeyFace* commandFace_ = nullptr;
    QAbstractButton* dictationRow_ = nullptr;
    QAbstractButton* commandRow_ = nullptr;
    PrefsKeyPopover* dictationPopover_ = nullptr;
    PrefsKeyPopover* commandPopover_ = nullptr;
};

// ---- the tools section

// One feature tile: symbol and title, the detail under them, the switch at the trailing side.
class PrefsFeatureTile : public QWidget {
public:
    static constexpr double minHeight = 78;
    PrefsFeatureTile(const HomeFeatureModel& model, const Water& w, std::function<void()> action, QWidget* parent = nullptr);
    void setModel(const HomeFeatureModel& model);
    const HomeFeatureModel& model() const { return model_; }
    PrefsSwitch* toggle() const { return switch_; }
    QLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    HomeFeatureModel model_;
    Water w_;
    QLabel* title_;
    QLabel* detail_;
    PrefsSwitch* switch_;
};

// "Инструменты": the four tiles in two columns and, while the layout correction can work
// here, its switch row.
class PrefsToolsSection : public QWidget {
public:
    explicit PrefsToolsSection(const PrefsHomeView& view, QWidget* parent = nullptr);
    PrefsFeatureTile* tile(HomeFeature feature) const { return tiles_[size_t(feature)]; }
    // Null while the layout correction is unavailable.
    PrefsSwitch* layoutSwitch() const;
    QWidget* layoutRow() const { return layoutRow_; }

private:
    void sync();
    PrefsHomeView view_;
    Water w_;
    std::array<PrefsFeatureTile*, 4> tiles_{};
    QWidget* layoutRow_ = nullptr;
    PrefsSwitch* layoutSwitch_ = nullptr;
};

}  // namespace murmelo
