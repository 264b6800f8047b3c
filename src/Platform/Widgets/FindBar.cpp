/*
 * Builds the find and replace bar and drives the search in the text view it is given. Buttons,
 * keys and the view's find commands lead to the same few methods, which read the query and options
 * from the widgets at each call, so there is no second copy of the search state to keep in step.
 * Finding and replacing are left to the view's find commands, and highlighting to its marks.
 * Editing the query, toggling an option, opening the bar or replacing runs refreshMatches(), which
 * brings highlights and count up to date. The bar holds the view by reference, so the view must
 * outlive its use.
 */
#include "Platform/Widgets/FindBar.h"

#include "Platform/Text/TextStorage.h"
#include "Support/Localization.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace wendroft {

namespace {

// Only checkable buttons show their name as text; the others get an arrow from the caller and
// carry the name in the tooltip and for screen readers. Without a focus policy, a click leaves the
// cursor in the field being typed in.
QToolButton* toolButton(QWidget* parent, const QString& name, bool checkable)
{
    auto* button = new QToolButton(parent);
    if (checkable)
        button->setText(name);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(TextView& view)
    : m_view(view)
{
    // The widgets end up as children of the bar or of its replace row, so Qt deletes them with it.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(4);
    auto* findRow = new QHBoxLayout;
    m_find = new QLineEdit(this);
    m_find->setPlaceholderText(L(QStringLiteral("find.placeholder")));
    m_previous = toolButton(this, L(QStringLiteral("find.previous")), false);
    m_previous->setArrowType(Qt::LeftArrow);
    m_next = toolButton(this, L(QStringLiteral("find.next")), false);
    m_next->setArrowType(Qt::RightArrow);
    m_matchCase = toolButton(this, L(QStringLiteral("find.matchCase")), true);
    m_wholeWords = toolButton(this, L(QStringLiteral("find.wholeWords")), true);
    m_status = new QLabel(this);
    m_done = new QPushButton(L(QStringLiteral("find.done")), this);
    m_done->setFocusPolicy(Qt::NoFocus);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(m_previous);
    findRow->addWidget(m_next);
    findRow->addWidget(m_matchCase);
    findRow->addWidget(m_wholeWords);
    findRow->addWidget(m_status);
    findRow->addWidget(m_done);
    rows->addLayout(findRow);

    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    m_replace = new QLineEdit(m_replaceRow);
    m_replace->setPlaceholderText(L(QStringLiteral("find.replacePlaceholder")));
    m_replaceOne = new QPushButton(L(QStringLiteral("find.replace")), m_replaceRow);
    m_replaceAll = new QPushButton(L(QStringLiteral("find.replaceAll")), m_replaceRow);
    m_replaceOne->setFocusPolicy(Qt::NoFocus);
    m_replaceAll->setFocusPolicy(Qt::NoFocus);
    replaceRow->addWidget(m_replace, 1);
    replaceRow->addWidget(m_replaceOne);
    replaceRow->addWidget(m_replaceAll);
    rows->addWidget(m_replaceRow);
    m_replaceRow->hide();

    // These may fire while the bar is hidden, for instance through setQuery(); refreshMatches()
    // then only clears.
    connect(m_find, &QLineEdit::textChanged, this, &FindBar::refreshMatches);
    connect(m_matchCase, &QToolButton::toggled, this, &FindBar::refreshMatches);
    connect(m_wholeWords, &QToolButton::toggled, this, &FindBar::refreshMatches);
    connect(m_previous, &QToolButton::clicked, this, [this] { findNext(FindDirection::Backward); });
    connect(m_next, &QToolButton::clicked, this, [this] { findNext(FindDirection::Forward); });
    connect(m_done, &QPushButton::clicked, this, &FindBar::done);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindBar::replace);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(
        &m_view.findCommands(), &TextFindCommands::actionRequested, this, &FindBar::handleAction);
    // Both fields send their key presses through eventFilter() first, which tells them apart by
    // the watched object.
    m_find->installEventFilter(this);
    m_replace->installEventFilter(this);
    // A click on a button keeps the keys in the bar, where Return and Escape work, rather than
    // passing the focus on to the text below.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_find);
    hide();
    // Registered last, when the widgets and connections exist, so the view's side is handed a
    // finished bar.
    m_view.findCommands().barSlot().setBar(this);
}

QString FindBar::query() const
{
    return m_find->text();
}

void FindBar::setQuery(const QString& query)
{
    m_find->setText(query);
}

void FindBar::setReplacement(const QString& replacement)
{
    m_replace->setText(replacement);
}

FindOptions FindBar::options() const
{
    FindOptions options;
    options.setFlag(FindOption::CaseSensitive, m_matchCase->isChecked());
    options.setFlag(FindOption::WholeWords, m_wholeWords->isChecked());
    return options;
}

bool FindBar::isReplaceShown() const
{
    // Asks whether the row would show if the bar did, so the answer does not depend on the bar
    // itself being on screen.
    return m_replaceRow->isVisibleTo(this);
}

QString FindBar::statusText() const
{
    return m_status->text();
}

void FindBar::handleAction(TextFinderAction action)
{
    switch (action) {
    case TextFinderAction::ShowFindInterface:
        showFind(false);
        break;
    case TextFinderAction::ShowReplaceInterface:
        showFind(true);
        break;
    case TextFinderAction::NextMatch:
        findNext(FindDirection::Forward);
        break;
    case TextFinderAction::PreviousMatch:
        findNext(FindDirection::Backward);
        break;
    }
}

// A one-line selection becomes the query, as the bar opens.
void FindBar::showFind(bool withReplace)
{
    const TextRange selected = m_view.selectedRange();
    const QString text = m_view.textStorage().string().mid(selected.location, selected.length);
    // With an empty or multi-line selection the previous query stays, ready to be used again.
    if (!text.isEmpty() && !text.contains(QLatin1Char('\n')))
        m_find->setText(text);
    // A plain find also closes a replace row left open by an earlier call.
    m_replaceRow->setVisible(withReplace);
    // The clear button's icon brings in every image-format reader: it waits for the bar's first
    // opening rather than every window's start.
    m_find->setClearButtonEnabled(true);
    show();
    m_find->setFocus();
    // Selected so that typing replaces the old query at once.
    m_find->selectAll();
    // Needed besides the textChanged signal: setText() above may run while the bar is still
    // hidden, when refreshing only clears, and an unchanged query sends no signal at all.
    refreshMatches();
}

void FindBar::findNext(FindDirection direction)
{
    // An empty query makes this do nothing, as it does the replace commands below.
    if (!query().isEmpty())
        m_view.findCommands().findNext(query(), options(), direction);
}

void FindBar::replace()
{
    if (!query().isEmpty())
        m_view.findCommands().replaceSelectedMatch(query(), options(), m_replace->text());
    // The highlights and count were made for the text before the replacement, so they are worked
    // out again.
    refreshMatches();
}

void FindBar::replaceAll()
{
    if (!query().isEmpty())
        m_view.findCommands().replaceAllMatches(query(), options(), m_replace->text());
    // Runs after the whole batch, so the status shows what still matches, such as when the
    // replacement itself contains the query.
    refreshMatches();
}

void FindBar::done()
{
    // The query and options stay in their widgets for the next opening. The focus is handed to the
    // text explicitly, since hiding the bar would otherwise leave it to Qt where the keys go.
    hide();
    m_view.marks().clearFindMatches();
    m_view.setFocus();
}

void FindBar::refreshMatches()
{
    // isHidden() is about the bar's own state: once show() has been called the bar counts as open,
    // even if its window is not on screen yet.
    if (isHidden() || query().isEmpty()) {
        m_view.marks().clearFindMatches();
        m_status->clear();
        return;
    }
    // One call both marks the matches and counts them, so the number shown agrees with the
    // highlights. A count of 0 gives the "not found" text, and 3 is passed on as "3".
    const int count = m_view.marks().showFindMatches(query(), options());
    m_status->setText(count == 0
            ? L(QStringLiteral("find.notFound"))
            : L(QStringLiteral("find.count"), count == 1, { QString::number(count) }));
}

// Return finds the next match (Shift+Return the previous, or replaces in the replace field);
// Escape closes the bar.
bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        done();
        // Returning true consumes the key, so neither the field nor a parent widget acts on it as
        // well.
        return true;
    }
    // Key_Enter is the one on the number pad. Other keys go on to the field, or typing would stop
    // working.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    // Shift makes no difference in the replace field: Return there replaces either way.
    if (watched == m_replace)
        replace();
    else
        findNext(key->modifiers() & Qt::ShiftModifier ? FindDirection::Backward
                                                      : FindDirection::Forward);
    return true;
}

} // namespace wendroft
