#pragma once
#include "settings/controls/PrefsSettingsRow.h"
#include "ui/Water.h"

#include <QPointer>

namespace murmelo {

class DiarizeModelsDownload;
class PrefsPill;

// The meetings page's row for the models that tell the far side's voices apart: whether they
// are in place, a download pill while they are not, the progress while they come, and what went
// wrong when a download failed.
class PrefsVoiceModelsRow : public PrefsSettingsRow {
public:
    explicit PrefsVoiceModelsRow(const Water& w, QWidget* parent = nullptr);
    PrefsPill* downloadPill() const { return pill_; }
    // Starts the download (what the pill does).
    void download();
    // Shows the state anew: after a download, and whenever the page is shown.
    void refresh();

private:
    PrefsPill* pill_;
    QPointer<DiarizeModelsDownload> download_;
    QString failure_;
};

}  // namespace murmelo
