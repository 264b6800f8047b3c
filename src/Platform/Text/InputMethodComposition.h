#pragma once

#include "Platform/Text/Preedit.h"
#include "Platform/Text/TextRange.h"

#include <QString>
#include <QVariant>

#include <optional>

class QInputMethodEvent;

namespace wendroft {

class TextView;

// One view's input method composition: laid out at the caret through the layout manager, kept
// out of the storage until the input method commits it. It reads the view's selection and
// commits through the view's own insertText, so subclasses see every commit.
class InputMethodComposition
{
    Q_DISABLE_COPY_MOVE(InputMethodComposition)

public:
    explicit InputMethodComposition(TextView& view);

    bool isActive() const { return !m_preedit.text.isEmpty(); }
    const Preedit& preedit() const { return m_preedit; }
    // Where the composition shows: at the selection's start, as long as its text.
    TextRange range() const;
    void show(const Preedit& preedit);
    // False when there was nothing to clear.
    bool clear();
    void finish();
    void handleEvent(QInputMethodEvent& event);
    // nullopt for queries the view leaves to its base class.
    std::optional<QVariant> query(Qt::InputMethodQuery query) const;
    // A key the input method let through ends any finished composition's echo.
    void noteKeyPress() { m_finishedComposition.reset(); }

private:
    TextView& m_view;
    Preedit m_preedit;
    // What the last finished composition showed, until the next input: an input method that
    // commits it once more after the fact is not obeyed.
    std::optional<QString> m_finishedComposition;
};

} // namespace wendroft
