#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QAccessible>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace wendroft {

class TextView;
struct TextStorageEdit;

// What assistive technology reads of one text view: the view's accessible interface (its text,
// caret, selection and editing, its attachments that have a label as images) and the events a
// screen reader follows, sent as the text and the selection change. Each view makes its own.
class TextViewAccessibility : public QObject, public QAccessible::ActivationObserver
{
    Q_DISABLE_COPY_MOVE(TextViewAccessibility)

public:
    explicit TextViewAccessibility(TextView& view);
    ~TextViewAccessibility() override;

private:
    // One edit of characters in the batch being made: the characters it replaced at location with
    // insertedLength others.
    struct Replacement
    {
        int location = 0;
        QString removed;
        int insertedLength = 0;
    };

    void accessibilityActiveChanged(bool active) override;
    void charactersWillChange(TextRange range, int newLength);
    void textDidChange(const TextStorageEdit& edit);
    std::optional<QString> spanBefore(
        const TextStorageEdit& edit, const std::vector<Replacement>& replacements) const;
    void selectionDidChange();

    TextView& m_view;
    // Kept only while assistive technology listens, from the edits themselves: the batch's
    // removed characters without a copy of the whole text.
    std::vector<Replacement> m_replacements;
    // Characters changed while no reader listened, or since one started to: not told in full.
    bool m_missedEdits = false;
    TextSelection m_announced;
};

} // namespace wendroft
