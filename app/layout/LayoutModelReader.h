#pragma once
#include "layout/LayoutModelFiles.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <thread>

namespace murmelo {

class LayoutSwitcher;

// The engine's language models: read from the engine's folder on a worker of its own (parsing
// them held the main thread after the event tap, while the first keys waited) and installed from
// the main queue together with the learned word sets. Main thread only, but for the reading.
class LayoutModelReader {
public:
    explicit LayoutModelReader(LayoutSwitcher& engine) : engine_(engine) {}
    // Waits for a reading under way; its hand-back, if still queued, is dropped.
    ~LayoutModelReader();
    LayoutModelReader(const LayoutModelReader&) = delete;
    LayoutModelReader& operator=(const LayoutModelReader&) = delete;

    // The developer tree's models when it has them, else the installed program's.
    static QString defaultFolder();

    // Unless the engine has them or a reading runs. With `joinAtQuit` (the application's engine)
    // a quit while the files are read waits for the reader, while the main queue it posts to
    // still exists.
    void readInBackground(bool joinAtQuit);
    // Reads them at once unless the engine has them; a reading handed back after it is dropped.
    void readNow();
    // Waits for the worker's reading to end (its hand-back may still be queued).
    void join();

private:
    static LayoutModelFiles read(const QString& dir);
    void install(LayoutModelFiles&& files);

    LayoutSwitcher& engine_;
    std::thread worker_;
    bool reading_ = false;
    bool joinedAtQuit_ = false;
    // Counts installs, so that a reading overtaken by one is dropped.
    int installs_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace murmelo
