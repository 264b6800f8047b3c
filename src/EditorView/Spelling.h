#pragma once

#include "Platform/Text/TextRange.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QObject;

namespace wendroft {

class MarkdownTextView;
class SpellChecker;
class SpellDocument;

// The editing view's spelling: which words are checked, against which checker, and the guesses,
// Ignore and Learn its context menu offers. Ignored words belong to this document. Main thread
// only.
class Spelling
{
public:
    explicit Spelling(MarkdownTextView& view);
    ~Spelling();

    // The checker that marks words; the shared one unless set, opened on first use.
    void setChecker(SpellChecker* checker) { m_checker = checker; }
    SpellChecker& checker() const;
    // Code, raw text and inline code are never checked.
    bool isCheckable(int index) const;
    std::vector<TextRange> misspelledRanges(const QString& text, TextRange range) const;
    // Guesses for a misspelled word under the point, with Ignore and Learn; none in code, for a
    // single letter or for a word too long to be one.
    QList<QAction*> menuItems(QPointF viewportPoint, QObject* parent);

private:
    MarkdownTextView& m_view;
    SpellChecker* m_checker = nullptr;
    std::unique_ptr<SpellDocument> m_document;
};

} // namespace wendroft
