#include "app/app_translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
// Embedded at build time (qt_add_translations).
const char* const kEnglishFile = ":/i18n/lumatrans_en.qm";
} // namespace

bool CAppTranslation::WantsSourceTexts(const QLocale& locale)
{
    return locale.language() == QLocale::Chinese;
}

std::unique_ptr<QTranslator> CAppTranslation::Load(const QLocale& locale)
{
    if (WantsSourceTexts(locale))
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // A missing file leaves the source texts: still a usable program.
    if (!translator->load(QString::fromLatin1(kEnglishFile)))
        return nullptr;
    return translator;
}

CAppTranslation::CAppTranslation(const QLocale& locale)
{
    auto translator = Load(locale);
    if (translator && QCoreApplication::installTranslator(translator.get()))
        m_pTranslator = std::move(translator);
}

CAppTranslation::~CAppTranslation()
{
    if (m_pTranslator)
        QCoreApplication::removeTranslator(m_pTranslator.get());
}
