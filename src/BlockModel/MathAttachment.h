#pragma once

#include "Platform/Text/TextAttachment.h"

#include <QString>

namespace wendroft {

// An inline formula as one attachment character.
class MathAttachment final : public TextAttachment
{
public:
    explicit MathAttachment(QString latex)
        : m_latex(std::move(latex))
    { }

    const QString& latex() const { return m_latex; } // without the surrounding "$" signs

    // The one-line form the editor stores for a formula it makes: line breaks become spaces, a
    // "$" is escaped, and a lone backslash at the end is dropped.
    static QString normalized(const QString& latex);

private:
    QString m_latex;
};

} // namespace wendroft
