#pragma once

#include "Platform/Text/TextSelection.h"

#include <QAccessible>
#include <QObject>
#include <QString>

#include <optional>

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
    void accessibilityActiveChanged(bool active) override;
    void textDidChange(const TextStorageEdit& edit);
    void selectionDidChange();

    TextView& m_view;
    // The text as last announced, kept only while assistive technology listens: an edit's
    // removed characters are read from it.
    std::optional<QString> m_text;
    TextSelection m_announced;
};

} // namespace wendroft
