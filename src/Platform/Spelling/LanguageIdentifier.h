#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace wendroft {

// Tells which language a paragraph is written in, through libexttextcat's character n-gram
// models (the ones desktop office suites use). Short or mixed text gives no answer rather than a
// wrong one. Not thread-safe.
class LanguageIdentifier
{
public:
    // Loads the installed models; without them every answer is std::nullopt.
    LanguageIdentifier();
    ~LanguageIdentifier();
    Q_DISABLE_COPY_MOVE(LanguageIdentifier)

    bool isAvailable() const { return m_handle != nullptr; }

    // The likeliest languages, best first, by their codes ("en", "fr", "pt", "zh-Hans"…): a few
    // when close languages score alike, none when the text is too short or no language leads.
    QStringList identify(QStringView text) const;
    // Whether the text is long enough to be identified at all.
    static bool isLongEnough(QStringView text);

private:
    void* m_handle = nullptr;
};

} // namespace wendroft
