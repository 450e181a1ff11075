// The container list and the encoder lists it selects.
#include "app/lumatrans_dlg.h"

#include "app/output_path.h"
#include "convert/container_list.h"

#include <QComboBox>
#include <QCoreApplication>

#include <utility>

namespace {
// A container entry as shown: its "files" words in the program's language.
// The entry's own text stays the item's data: names and extensions are
// taken from it.
QString ShownContainerText(const std::string& entry)
{
    QString shown = QString::fromUtf8(entry.c_str());
    shown.replace(QString::fromUtf8("格式文件"), QCoreApplication::translate("ContainerList", "格式文件"));
    return shown;
}
} // namespace

void CLumatransDlg::FillContainerList()
{
    std::vector<std::string> texts;
    ListContainers(texts);
    for (const std::string& text : texts)
        m_cbContainer->addItem(ShownContainerText(text), QString::fromUtf8(text.c_str()));
    std::vector<std::string> muxers = ContainerMuxerNames();
    // The first is worked out here, for the selection below; the others
    // meanwhile on the cache's thread.
    if (!muxers.empty())
        muxers.erase(muxers.begin());
    m_pListCache = std::make_unique<CEncoderListCache>(std::move(muxers));
    if (m_cbContainer->count() > 0) {
        m_cbContainer->setCurrentIndex(0);
        OnSelchangeContainer();
    }
}

void CLumatransDlg::OnSelchangeContainer()
{
    const std::string muxer = NameBeforeParen(m_cbContainer->currentData().toString().toStdString());
    m_cbVideoEncoder->clear();
    m_cbAudioEncoder->clear();

    EncoderLists l;
    if (!m_engine.FindOutputFormat(muxer.c_str()) || !m_pListCache || !m_pListCache->Lists(muxer, l))
        return;
    for (size_t i = 0; i < l.videoTexts.size() && i < l.videoIds.size(); ++i)
        m_cbVideoEncoder->addItem(QString::fromUtf8(l.videoTexts[i].c_str()), QVariant::fromValue(l.videoIds[i]));
    for (size_t i = 0; i < l.audioTexts.size() && i < l.audioIds.size(); ++i)
        m_cbAudioEncoder->addItem(QString::fromUtf8(l.audioTexts[i].c_str()), QVariant::fromValue(l.audioIds[i]));
    // Last, where the open input's stream goes into the container as it is.
    const CCopyFit fit = m_engine.FindCopyFit();
    const QString copyText = QCoreApplication::translate("EncoderList", "复制（保持原样）");
    for (const auto& [combo, fits] : {std::pair{m_cbVideoEncoder, fit.video}, std::pair{m_cbAudioEncoder, fit.audio}}) {
        if (!fits)
            continue;
        combo->addItem(copyText, QVariant::fromValue(static_cast<uint32_t>(AV_CODEC_ID_NONE)));
        combo->setItemData(combo->count() - 1, true, kCopyEntryRole);
    }
    if (m_cbVideoEncoder->count() > 0)
        m_cbVideoEncoder->setCurrentIndex(0);
    if (m_cbAudioEncoder->count() > 0)
        m_cbAudioEncoder->setCurrentIndex(0);
}

std::string CLumatransDlg::ChosenEncoderName(const QComboBox* combo)
{
    if (combo->currentData(kCopyEntryRole).toBool())
        return kCopyEncoderName;
    return NameBeforeParen(combo->currentText().toStdString());
}
