#pragma once
#include <QObject>
#include <QString>

namespace murmelo {

// How getting the recognition model onto the disk stands, for the places that must not claim
// a model the disk does not hold: the quick panel's notice and the status menu's model line.
// The first-run preparation and the settings' download write it. Main thread.
class ModelSetupReport : public QObject {
    Q_OBJECT
public:
    enum class State { none, downloading, failed };

    static ModelSetupReport& shared();

    State state() const { return state_; }
    double progress() const { return progress_; }
    const QString& reason() const { return reason_; }

    void downloading(double fraction);
    void failed(const QString& reason);
    void clear();

signals:
    void changed();

private:
    void set(State state, double progress, const QString& reason);

    State state_ = State::none;
    double progress_ = 0;
    QString reason_;
};

// The line the quick panel shows while recognition is not ready: the download with its
// progress, its failure with the reason, a missing model with where to get it, or the start
// of the server when the model is on the disk.
// serverGaveUp: the local recognition server died too often and is no longer restarted.
QString modelNoticeText(const ModelSetupReport& report, bool modelOnDisk, bool serverGaveUp);

// Whether the selected model is on the disk and can be run.
bool selectedModelUsable();
// Whether the process's recognition server stopped restarting itself.
bool recognitionServerGaveUp();

}  // namespace murmelo
