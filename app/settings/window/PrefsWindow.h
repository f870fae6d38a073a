#pragma once
#include "dictation/ModelCatalog.h"
#include "keepawake/StayAwake.h"
#include "reply/ReplyProfile.h"
#include "platform/MainQueue.h"
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "settings/window/PrefsOwners.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace murmelo {

class ModelDownload;
class PrefsView;

// The settings window's controller: owns the model, builds the window on the first show,
// fills the model from the owners (refresh) and brings the window forward on a page. The
// window survives a close; the next show reuses it. It answers the pages' actions, which the
// pages are handed at construction. Main thread only.
class PrefsWindow : public QObject, public PrefsActions {
    Q_OBJECT
public:
    explicit PrefsWindow(PrefsOwners& owners);
    ~PrefsWindow() override;

    // The installed controller, or the process's one over the real owners.
    static PrefsWindow& shared();

    void show(PrefsTab tab = PrefsTab::home);
    // The statistics page of the current month over the home page.
    void showStatistics();

    void refresh();
    void refreshKeys();
    void refreshHomeSettings();
    void refreshStayAwake();
    // The model's status line: "Модель: <short title> · <suffix>".
    void setFooter(const PrefsOwners::Model& active, const QString& suffix);

    // The home page's choices: each writes through its owner (which logs, a repeat too) and
    // reads the owner's value back into the model.
    void pickAppearance(AppAppearance appearance) override;
    void pickOrbStyle(AppOrbStyle style) override;
    void pickPresence(PresenceStyle style) override;
    // The voice keys: each stores through the hotkey owner (the event tap uses the new key at
    // once), then reads the keys and the home settings back.
    void pickDictationKey(qint64 code) override;
    // COMMAND_HOTKEY_OFF switches the command key off.
    void pickCommandKey(qint64 code) override;
    void activateStatistics() override { owners_.activateStatistics(); }
    // The home page's switches. Every switch of the window writes the opposite of what the
    // model shows, never of what the owner holds: the status menu may have flipped the owner
    // since the page was read, and the user means the state they see. The owner's value is
    // read back either way.
    void toggleHomePunctuation() override;
    void toggleHomeSelectionActions() override;
    // Nothing while the layout correction cannot work here.
    void toggleHomeLayout() override;
    // History page.
    void toggleDictationHistory() override;
    void clearDictationHistory() override;
    void toggleClip() override;
    void insertClipboardItem(const ClipItem& item) override;
    void toggleClipboardPin(const QString& id) override;
    void deleteClipboardItem(const QString& id) override;
    void clearClipboardHistory() override;
    // Meetings and home pages: nothing while the double press is unavailable for the dictation key.
    void toggleMeetingGesture() override;
    void toggleMeetingPolish() override;
    void pickMeetingAudioDays(int days) override;
    void openMeetings() override;
    // Application page.
    void pickAppLanguage(const QString& code) override;
    void toggleCloud() override;
    void toggleReplyAutoInsert() override;
    void toggleAutostart() override;
    void toggleLogUserText() override;
    void revealLog() override;
    void toggleBuildPanel() override;
    // The build line shown beside the build panel switch; none unless a work build.
    std::optional<QString> workBuildLine() override { return owners_.workBuildLine(); }
    // Keep-awake card.
    void toggleStayAwake() override;
    void pickStayAwakeHold(int hours) override;
    void pickStayAwakeFloor(int percent) override;
    void stayAwakeRefreshTapped() override;
    void stayAwakeKeep() override;
    void stayAwakeFix() override;

    // The dictation page's recognition choices. Each writes through its owner and reads it back.
    void pickRecogLang(const QString& code) override;
    void selectModel(const QString& id) override;
    void pickSmartCleanupMode(SmartCleanupMode mode) override;
    // Asks, then removes the model files the selection does not use.
    void cleanup() override;

    // Model download and storage.
    void beginDownload(const ModelChoice& model);
    void finishDownload(const ModelChoice& model, bool ok, const std::optional<QString>& error);
    // Asks the recognition service every 1.5 s until it answers or 35 s have passed.
    void pollReady(const ModelChoice& model);
    // Model files and transducer folders of the models folder that the selection does not use.
    QStringList unusedModelFiles();
    // A file's size, or the sum of the visible regular files under a folder; links count 0.
    static qint64 modelStorageBytes(const QString& path);
    // A download's progress, from the settings seam; ignored unless this window runs it.
    void downloadProgress(const QString& modelID, double fraction, qint64 written, qint64 expected);
    bool downloading() const { return download_ != nullptr; }

    // The dictation page's words card: the terms editor's scope and the three savers.
    void pickVocabScope(const QString& id) override;
    void saveVocab() override;
    void saveReplacements() override;
    void saveMyWords() override;
    // The reply-style card: every change of a profile control stores the whole profile.
    void setGlobalSignature(const QString& text) override;
    void pickReplyScope(const QString& id) override;
    void setReplyMedium(int index) override;
    void setReplyTone(int index) override;
    void setReplyLength(int index) override;
    void setReplySignature(const QString& text) override;
    void setReplyExtra(const QString& text) override;
    void replyProfileReset() override;
    ReplyProfile currentReplyProfileFromControls() const;

    // Closing: stops the poll, detaches from the clipboard history and stores the free-text
    // editors the user changed.
    void windowWillClose();

    // Keep-awake completions of the application page's actions. Each holds the controller
    // weakly.
    std::function<void(const StayAwake::ArmResult&)> stayAwakeArmCompletion();
    // After the user switched keep-awake off: a refresh 6.0 s later, when the service has
    // let go.
    void scheduleStayAwakeRefresh();
    // After a re-arm or a repair.
    std::function<void()> stayAwakeSettledCompletion();

    // The settings root view for a model, without a window (pictures of the settings).
    std::unique_ptr<QWidget> snapshotContent(PrefsState& state);

    // The frame after a refit to a content height, in bottom-left coordinates: the top edge
    // stays; nothing when the height differs by 0.5 pt or less.
    static std::optional<QRectF> refittedFrame(const QRectF& frame, double newFrameHeight);

    PrefsState& state() { return state_; }
    QWidget* window() const { return window_.get(); }
    PrefsView* host() const { return host_; }
    PrefsOwners& owners() { return owners_; }

private:
    // One free-text editor of the model and the text it was last loaded with: a difference is
    // the user's unsaved typing, which no refresh replaces and which alone is stored at close.
    struct EditorBuffer {
        PrefsModelField field;
        QString loaded;
    };

    void build();
    void refit();
    void loadEditor(EditorBuffer& buffer, const QString& ownerText);
    bool edited(const EditorBuffer& buffer) const;
    const QString& editorText(PrefsModelField field) const;
    void rebuildVocabScopes();
    // The stored interface language differs from the one whose texts were loaded at start.
    bool languageDiffersFromLoaded() const;
    // After a new keep-awake limit: a lock held now is taken again under it.
    void rearmOrRefresh();
    void rebuildReplyScopes();
    void persistCurrentVocabBuffer();
    void loadReplyProfileIntoControls();
    // Stores the profile the controls show for the chosen application.
    bool storeReplyProfileFromControls();
    QString myWordsBudgetLine();
    // The terms the editor shows for the chosen scope.
    QString scopeVocab() const;
    // What the model files the selection does not use take on disk.
    qint64 unusedModelBytes();
    void refreshDiskLine();
    void refreshSelectionLine();
    void checkActivation();

    void pollTick(quint64 generation);
    void stopPoll();

    PrefsOwners& owners_;
    PrefsState state_;
    std::unique_ptr<QWidget> window_;
    PrefsView* host_ = nullptr;
    // The application whose own vocabulary the words editor shows; none for the shared one.
    std::optional<std::pair<QString, QString>> vocabScope_;
    // The application whose reply profile the reply-style card edits; none when none is offered.
    std::optional<std::pair<QString, QString>> replyScope_;
    EditorBuffer vocabBuffer_{PrefsModelField::vocabText, {}};
    EditorBuffer replacementsBuffer_{PrefsModelField::replacementsText, {}};
    EditorBuffer myWordsBuffer_{PrefsModelField::myWordsText, {}};
    EditorBuffer commandsBuffer_{PrefsModelField::commandsText, {}};
    // The running model download and the entry it fetches.
    std::unique_ptr<ModelDownload> download_;
    std::optional<ModelChoice> downloadModel_;
    // The readiness poll: each pollReady starts a new generation; answers of an older one are
    // dropped, and a tick asks only when no answer of its own generation is pending.
    quint64 pollGeneration_ = 0;
    bool pollActive_ = false;
    bool probePending_ = false;
    double pollStart_ = 0;
    std::optional<ModelChoice> pollModel_;
    TimerHandle pollTimer_;
};

}  // namespace murmelo
