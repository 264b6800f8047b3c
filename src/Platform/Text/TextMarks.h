#pragma once

#include "Platform/Text/TextFinder.h"
#include "Platform/Text/TextRange.h"

#include <QBasicTimer>
#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace wendroft {

class TextView;
struct TextStorageEdit;

// The display-only marks over one view's text, never stored or recorded: the current find
// query's matches and the misspellings continuous spell checking reports. Both lists are kept
// sorted, shift with edits, and are painted over the text.
class TextMarks : public QObject
{
    Q_DISABLE_COPY_MOVE(TextMarks)

public:
    using SpellingChecker
        = std::function<std::vector<TextRange>(const QString& text, TextRange range)>;
    // Whether a word the checker reports may be marked (the view excludes code and raw text).
    using MisspellingFilter = std::function<bool(TextRange word)>;

    TextMarks(TextView& view, MisspellingFilter filter);

    const std::vector<TextRange>& findMatches() const { return m_findMatches; }
    const std::vector<TextRange>& misspelledRanges() const { return m_misspelled; }
    void setFindHighlightColor(const QColor& color) { m_findColor = color; }

    const QString& findQuery() const { return m_findQuery; }
    FindOptions findOptions() const { return m_findOptions; }
    int showFindMatches(const QString& query, FindOptions options); // returns the count
    void clearFindMatches();
    // Finds the current query again after an edit.
    void refreshFindMatches();

    void setSpellingChecker(SpellingChecker checker) { m_spellingChecker = std::move(checker); }
    bool isSpellCheckingEnabled() const { return m_spellChecking; }
    void setSpellCheckingEnabled(bool enabled);
    // Checks the visible text shortly, once edits and scrolling pause.
    void scheduleSpellCheck();
    void checkSpellingOfVisibleText();

    // Marks shift with the text; a mark the edit touched goes until it is found again.
    void adjust(const TextStorageEdit& edit);
    void paint(QPainter& painter, const QRectF& dirty) const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    TextView& m_view;
    MisspellingFilter m_filter;
    std::vector<TextRange> m_findMatches;
    QString m_findQuery;
    FindOptions m_findOptions;
    QColor m_findColor { 255, 214, 0, 110 };
    std::vector<TextRange> m_misspelled;
    SpellingChecker m_spellingChecker;
    bool m_spellChecking = false;
    QBasicTimer m_spellTimer;
};

} // namespace wendroft
