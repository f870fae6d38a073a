// The settings window's recognition model actions: download, readiness, selection, language,
// clean-up mode and the removal of unused model files.
#include "base/Localization.h"
#include "base/Log.h"
#include "cleanup/SmartCleanupMode.h"
#include "dictation/ModelSetupReport.h"
#include "dictation/RecognitionLanguage.h"
#include "platform/MainQueue.h"
#include "settings/dictation/ModelDownload.h"
#include "settings/dictation/ModelShelf.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AlertPresenter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace murmelo {

namespace {

constexpr double POLL_PERIOD = 1.5;
constexpr double POLL_LIMIT = 35.0;

PrefsOwners::Model ownersModel(const ModelChoice& m) { return {m.id, m.shortTitle}; }

}  // namespace

// ---- download

void PrefsWindow::beginDownload(const ModelChoice& model) {
    state_.setProgressShown(true);
    state_.setProgressValue(0);
    state_.setProgressText(
        L(QStringLiteral("prefs.model.preparing"), QStringLiteral("Подготовка загрузки %1$@…"), {model.shortTitle}));
    state_.setModelsEnabled(false);
    state_.setCleanupEnabled(false);
    ModelSetupReport::shared().downloading(0);
    ModelShelf& shelf = ModelShelf::shared();
    const QString dir = shelf.modelsDir();
    QDir().mkpath(dir);
    download_ = std::make_unique<ModelDownload>(model, dir, shelf.minimumDownloadBytes());
    downloadModel_ = model;
    QPointer<PrefsWindow> self(this);
    download_->onVerifying = [self] {
        if (self)
            self->state_.setProgressText(
                L(QStringLiteral("prefs.model.verifying"), QStringLiteral("Проверяем загруженный файл…")));
    };
    download_->onUnpacking = [self] {
        if (self)
            self->state_.setProgressText(
                L(QStringLiteral("prefs.model.unpacking"), QStringLiteral("Распаковываем модель…")));
    };
    download_->onDone = [self, model](bool ok, std::optional<QString> message) {
        if (!self) return;
        // The download object is still on the stack that called us: release it later.
        if (self->download_) self->download_.release()->deleteLater();
        self->finishDownload(model, ok, message);
    };
    download_->start();
}

void PrefsWindow::downloadProgress(const QString& modelID, double fraction, qint64 written, qint64 expected) {
    if (!download_ || !downloadModel_ || downloadModel_->id != modelID) return;
    state_.setProgressValue(fraction);
    ModelSetupReport::shared().downloading(fraction);
    const QString total = expected >= 1 ? owners_.humanBytes(expected) : QStringLiteral("?");
    state_.setProgressText(L(QStringLiteral("prefs.model.downloading"),
                             QStringLiteral("Загрузка %1$@: %2$d%% (%3$@ / %4$@)"),
                             {downloadModel_->shortTitle, QString::number(int(fraction * 100)),
                              owners_.humanBytes(written), total}));
}

void PrefsWindow::finishDownload(const ModelChoice& model, bool ok, const std::optional<QString>& error) {
    state_.setProgressShown(false);
    state_.setModelsEnabled(true);
    if (download_) download_.release()->deleteLater();
    downloadModel_.reset();
    if (!ok) {
        logLine(QStringLiteral("модель: не удалось скачать ") + model.id + QStringLiteral(" из настроек: ") +
                error.value_or(QString()));
        ModelSetupReport::shared().failed(error.value_or(QString()));
        AlertPresenter::shared().run(
            {AlertModel::Style::warning,
             L(QStringLiteral("prefs.model.downloadFailed.title"), QStringLiteral("Не удалось загрузить модель")),
             error && !error->isEmpty()
                 ? *error
                 : L(QStringLiteral("prefs.model.downloadFailed.body"),
                     QStringLiteral("Неизвестная ошибка. Проверьте интернет и попробуйте снова.")),
             {}});
        refresh();
        return;
    }
    // A language pinned while the transducer downloaded would leave its picker on nothing:
    // the transducer only recognises with the language found in the speech.
    if (model.engine == ASREngine::sherpa &&
        RecognitionLanguage::current() != QLatin1String(RecognitionLanguage::autoCode))
        pickRecogLang(QString::fromLatin1(RecognitionLanguage::autoCode));
    ModelSetupReport::shared().clear();
    ModelShelf& shelf = ModelShelf::shared();
    shelf.setSelectedID(model.id);
    shelf.start(model);
    shelf.refreshModelMenu();
    refresh();
    pollReady(model);
}

// ---- readiness

void PrefsWindow::stopPoll() {
    pollTimer_.cancel();
    pollActive_ = false;
    probePending_ = false;
}

void PrefsWindow::pollReady(const ModelChoice& model) {
    stopPoll();
    ++pollGeneration_;
    pollActive_ = true;
    pollModel_ = model;
    pollStart_ = Clock::shared().uptime();
    setFooter(ownersModel(model), L(QStringLiteral("prefs.model.starting"), QStringLiteral("Запускается…")));
    const quint64 generation = pollGeneration_;
    QPointer<PrefsWindow> self(this);
    pollTimer_ = MainQueue::shared().after(POLL_PERIOD, [self, generation] {
        if (self) self->pollTick(generation);
    });
}

void PrefsWindow::pollTick(quint64 generation) {
    if (!pollActive_ || generation != pollGeneration_) return;
    QPointer<PrefsWindow> self(this);
    pollTimer_ = MainQueue::shared().after(POLL_PERIOD, [self, generation] {
        if (self) self->pollTick(generation);
    });
    // One question at a time: a slow service is not asked again before it answered.
    if (probePending_) return;
    probePending_ = true;
    ModelShelf::shared().recognitionReady([self, generation](bool ready) {
        // A late answer of an earlier poll never overwrites what a newer one shows.
        if (!self || generation != self->pollGeneration_ || !self->pollActive_) return;
        self->probePending_ = false;
        const PrefsOwners::Model model = ownersModel(*self->pollModel_);
        if (ready) {
            self->stopPoll();
            self->setFooter(model, L(QStringLiteral("prefs.model.ready"), QStringLiteral("Готова")));
        } else if (Clock::shared().uptime() - self->pollStart_ > POLL_LIMIT) {
            self->stopPoll();
            self->setFooter(model, L(QStringLiteral("prefs.model.noResponse"),
                                     QStringLiteral("Не отвечает. Попробуйте другую модель.")));
        }
    });
}

// ---- storage

QStringList PrefsWindow::unusedModelFiles() {
    ModelShelf& shelf = ModelShelf::shared();
    const QString folder = shelf.modelsDir();
    const QList<ModelChoice> catalog = shelf.catalog();
    const std::optional<ModelChoice> selected = shelf.model(shelf.selectedID());
    QString active, standby;
    if (selected) {
        active = selected->filename;
        if (selected->engine == ASREngine::sherpa)
            for (const ModelChoice& m : catalog)
                if (m.engine == ASREngine::whisper && shelf.isDownloaded(m)) {
                    standby = m.filename;
                    break;
                }
    }
    QSet<QString> archiveNames;
    for (const ModelChoice& m : catalog)
        if (m.engine == ASREngine::sherpa) archiveNames.insert(m.filename);
    // Hidden entries (the downloader's unfinished files among them) are never models.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList out;
    for (const QString& name : names) {
        if (!(name.endsWith(QLatin1String(".bin")) || archiveNames.contains(name))) continue;
        if ((!active.isEmpty() && name == active) || (!standby.isEmpty() && name == standby)) continue;
        out << QDir(folder).filePath(name);
    }
    return out;
}

qint64 PrefsWindow::modelStorageBytes(const QString& path) {
    const QFileInfo info(path);
    // A link takes no room of its own worth freeing, and what it points at is not ours.
    if (info.isSymLink() || !info.exists()) return 0;
    if (!info.isDir()) return info.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot | QDir::Dirs, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink() || !entry.isFile()) continue;
        // Hidden files, and everything under a hidden folder, do not count.
        if (it.filePath().mid(path.size()).contains(QLatin1String("/."))) continue;
        total += entry.size();
    }
    return total;
}

qint64 PrefsWindow::unusedModelBytes() {
    qint64 total = 0;
    for (const QString& file : unusedModelFiles()) total += modelStorageBytes(file);
    return total;
}

void PrefsWindow::cleanup() {
    const QStringList files = unusedModelFiles();
    if (files.isEmpty()) return;
    qint64 total = 0;
    for (const QString& file : files) total += modelStorageBytes(file);
    const QList<ModelChoice> catalog = ModelShelf::shared().catalog();
    QStringList lines;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        QString title = name;
        for (const ModelChoice& m : catalog)
            if (m.filename == name) {
                title = m.menuTitle;
                break;
            }
        lines << QStringLiteral("• ") + title;
    }
    const int answer = AlertPresenter::shared().run(
        {AlertModel::Style::warning,
         L(QStringLiteral("prefs.disk.freeConfirm.title"), QStringLiteral("Освободить %1$@?"), {owners_.humanBytes(total)}),
         L(QStringLiteral("prefs.disk.freeConfirm.body"),
           QStringLiteral("Будут удалены неиспользуемые модели:\n\n%1$@\n\nЕсли позже снова выберете такую модель - она "
                          "скачается заново."),
           {lines.join(QLatin1Char('\n'))}),
         {L(QStringLiteral("prefs.disk.freeConfirm.delete"), QStringLiteral("Удалить")),
          L(QStringLiteral("prefs.disk.freeConfirm.cancel"), QStringLiteral("Отмена"))}});
    if (answer != 0) return;
    // The selection may have changed while the question was open: what is in use now stays.
    const QStringList stillUnused = unusedModelFiles();
    QStringList removed;
    for (const QString& file : files) {
        if (!stillUnused.contains(file)) continue;
        const QFileInfo info(file);
        const bool gone = info.isDir() && !info.isSymLink() ? QDir(file).removeRecursively() : QFile::remove(file);
        if (gone) removed << info.fileName();
    }
    logLine(QStringLiteral("очистка: удалены ") + removed.join(QStringLiteral(", ")));
    refresh();
}

// ---- choices

void PrefsWindow::pickRecogLang(const QString& code) {
    const bool autoCode = code == QLatin1String(RecognitionLanguage::autoCode);
    ModelShelf& shelf = ModelShelf::shared();
    if (const auto model = shelf.model(shelf.selectedID()); model && model->engine == ASREngine::sherpa && !autoCode)
        return;
    RecognitionLanguage::setCurrent(code);
    state_.setRecogLang(code);
    logLine(QStringLiteral("язык распознавания: ") +
            (autoCode ? QStringLiteral("авто (по речи)") : QStringLiteral("закреплён ") + code));
}

void PrefsWindow::selectModel(const QString& id) {
    if (!state_.modelsEnabled()) return;
    ModelShelf& shelf = ModelShelf::shared();
    const std::optional<ModelChoice> model = shelf.model(id);
    if (!model) return;
    if (model->engine == ASREngine::sherpa && !shelf.transducerAvailable()) {
        state_.setFooter(L(QStringLiteral("prefs.model.engineUnavailable"),
                           QStringLiteral("Эта модель недоступна в текущей сборке. Выберите другую модель.")));
        return;
    }
    if (model->engine == ASREngine::sherpa &&
        RecognitionLanguage::current() != QLatin1String(RecognitionLanguage::autoCode)) {
        state_.setFooter(L(QStringLiteral("prefs.model.chooseAutoFirst"),
                           QStringLiteral("Для этой модели сначала выберите язык «Автоматически».")));
        return;
    }
    const bool usable = shelf.isUsable(*model);
    if (usable && id == shelf.selectedID()) {
        refresh();
        return;
    }
    if (!usable) {
        beginDownload(*model);
        return;
    }
    shelf.setSelectedID(id);
    shelf.start(*model);
    shelf.refreshModelMenu();
    refresh();
    pollReady(*model);
}

void PrefsWindow::pickSmartCleanupMode(SmartCleanupMode mode) {
    setSmartCleanupMode(mode);
    state_.setSmartCleanupMode(currentSmartCleanupMode());
}

}  // namespace murmelo
