#pragma once
// The program's language: its texts are written in Chinese and shown as
// they are under Chinese locales; every other locale gets English.
#include <QLocale>

#include <memory>

class QTranslator;

class CAppTranslation {
public:
    // Installs the translation locale asks for into the application (which
    // must exist); none for Chinese locales.
    explicit CAppTranslation(const QLocale& locale);
    // Takes the translation out again.
    ~CAppTranslation();
    CAppTranslation(const CAppTranslation&) = delete;
    CAppTranslation& operator=(const CAppTranslation&) = delete;

    // True when a translation is in use (the texts are not the source's).
    bool Installed() const { return m_pTranslator != nullptr; }

    // Whether locale shows the texts as written.
    static bool WantsSourceTexts(const QLocale& locale);
    // The translation locale asks for, loaded but not installed (usable
    // before any application exists); null for Chinese locales or when the
    // file cannot be loaded.
    static std::unique_ptr<QTranslator> Load(const QLocale& locale);

private:
    // GUI thread only.
    std::unique_ptr<QTranslator> m_pTranslator;
};
