#include "settings/meetings/PrefsVoiceModelsRow.h"

#include "base/Localization.h"
#include "meetings/DiarizeModelsDownload.h"
#include "settings/controls/PrefsKeycap.h"

#include <cmath>

namespace murmelo {

PrefsVoiceModelsRow::PrefsVoiceModelsRow(const Water& w, QWidget* parent)
    : PrefsSettingsRow(L(QStringLiteral("prefs.meetings.voices"), QStringLiteral("Разделение по голосам")), QString(), w,
                       new PrefsPill(L(QStringLiteral("prefs.meetings.voices.download"), QStringLiteral("Скачать")),
                                     QString(), true, true, w, [this] { download(); }),
                       parent) {
    pill_ = static_cast<PrefsPill*>(control());
    refresh();
}

void PrefsVoiceModelsRow::download() {
    if (download_) return;
    failure_.clear();
    auto* d = new DiarizeModelsDownload(this);
    download_ = d;
    d->onProgress = [this](double fraction) {
        setDetail(L(QStringLiteral("prefs.meetings.voices.progress"), QStringLiteral("Загрузка моделей голосов… %1$@%"),
                    {QString::number(int(std::floor(fraction * 100)))}));
    };
    d->onDone = [this, d](bool ok, std::optional<QString> message) {
        if (!ok) failure_ = message.value_or(QString());
        d->deleteLater();
        download_ = nullptr;
        refresh();
    };
    refresh();
    d->start();
}

void PrefsVoiceModelsRow::refresh() {
    const bool present = diarizeModelsPresent();
    pill_->setVisible(!present);
    pill_->model.enabled = !download_;
    pill_->setEnabled(!download_);
    pill_->update();
    if (download_) return;
    if (present)
        setDetail(L(QStringLiteral("prefs.meetings.voices.ready"),
                    QStringLiteral("Модели на месте: после записи голоса собеседников разделяются на этом компьютере.")));
    else if (!failure_.isEmpty())
        setDetail(L(QStringLiteral("prefs.meetings.voices.failed"), QStringLiteral("Не скачалось: %1$@"), {failure_.trimmed()}));
    else
        setDetail(L(QStringLiteral("prefs.meetings.voices.missing"),
                    QStringLiteral("Чтобы различать собеседников, скачайте две модели (35 МБ). Без них собеседник - одна метка.")));
}

}  // namespace murmelo
