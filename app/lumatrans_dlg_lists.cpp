// The container list and the encoder lists it selects.
#include "app/lumatrans_dlg.h"

#include "app/output_path.h"
#include "convert/container_list.h"

#include <QComboBox>

void CLumatransDlg::FillContainerList()
{
    std::vector<std::string> texts;
    ListContainers(texts);
    for (const std::string& text : texts)
        m_cbContainer->addItem(QString::fromUtf8(text.c_str()));
    if (m_cbContainer->count() > 0) {
        m_cbContainer->setCurrentIndex(0);
        OnSelchangeContainer();
    }
}

void CLumatransDlg::OnSelchangeContainer()
{
    const std::string muxer = NameBeforeParen(m_cbContainer->currentText().toStdString());
    m_cbVideoEncoder->clear();
    m_cbAudioEncoder->clear();

    std::vector<std::string> videoTexts, audioTexts;
    std::vector<uint32_t> videoIds, audioIds;
    if (!m_engine.FindOutputFormat(muxer.c_str()) ||
        !m_engine.ListEncoders(videoTexts, videoIds, audioTexts, audioIds))
        return;
    for (size_t i = 0; i < videoTexts.size() && i < videoIds.size(); ++i)
        m_cbVideoEncoder->addItem(QString::fromUtf8(videoTexts[i].c_str()), QVariant::fromValue(videoIds[i]));
    for (size_t i = 0; i < audioTexts.size() && i < audioIds.size(); ++i)
        m_cbAudioEncoder->addItem(QString::fromUtf8(audioTexts[i].c_str()), QVariant::fromValue(audioIds[i]));
    if (m_cbVideoEncoder->count() > 0)
        m_cbVideoEncoder->setCurrentIndex(0);
    if (m_cbAudioEncoder->count() > 0)
        m_cbAudioEncoder->setCurrentIndex(0);
}
