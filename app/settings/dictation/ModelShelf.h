#pragma once
#include "dictation/ModelCatalog.h"

#include <QList>
#include <QString>
#include <functional>

namespace murmelo {

// What the settings window's model actions need of recognition: the catalog, the selection,
// the models folder and the server that runs the selected model. The program's answers come
// from dictation (LiveModelShelf); tests install their own catalog and server (ScopedService).
class ModelShelf {
public:
    virtual ~ModelShelf() = default;

    virtual QList<ModelChoice> catalog() = 0;
    virtual QString modelsDir() = 0;
    virtual QString selectedID() = 0;
    virtual void setSelectedID(const QString& id) = 0;
    virtual bool isDownloaded(const ModelChoice& model) = 0;
    virtual bool isUsable(const ModelChoice& model) = 0;
    virtual void start(const ModelChoice& model) = 0;
    // The answer arrives on the main queue.
    virtual void recognitionReady(std::function<void(bool ready)> callback) = 0;
    virtual void refreshModelMenu() = 0;
    // Whether this build can run the in-process transducer.
    virtual bool transducerAvailable() = 0;
    // The smallest body a download accepts as a model.
    virtual qint64 minimumDownloadBytes() = 0;

    // The catalog entry with this id, none when it is not in the catalog.
    std::optional<ModelChoice> model(const QString& id);

    static ModelShelf& shared();
};

// The program's models over a server manager; a test hands in its own manager, catalog and
// download floor.
class ServerManager;
class LiveModelShelf final : public ModelShelf {
public:
    LiveModelShelf();
    LiveModelShelf(ServerManager& manager, QList<ModelChoice> catalog, qint64 minimumBytes);

    QList<ModelChoice> catalog() override;
    QString modelsDir() override;
    QString selectedID() override;
    void setSelectedID(const QString& id) override;
    bool isDownloaded(const ModelChoice& model) override;
    bool isUsable(const ModelChoice& model) override;
    void start(const ModelChoice& model) override;
    void recognitionReady(std::function<void(bool ready)> callback) override;
    void refreshModelMenu() override;
    bool transducerAvailable() override;
    qint64 minimumDownloadBytes() override;

private:
    ServerManager& manager_;
    QList<ModelChoice> catalog_;
    qint64 minimumBytes_;
};

}  // namespace murmelo
