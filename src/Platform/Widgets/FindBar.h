#pragma once

#include "Platform/Text/TextFinder.h"
#include "Platform/Text/TextView.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace wendroft {

// The find and replace bar above a text view. It answers the view's find commands (show, show
// with replace, next, previous), marks every match in the view while it is open and reports how
// many there are. Main thread only.
class FindBar : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)

public:
    explicit FindBar(TextView& view);

    QString query() const;
    void setQuery(const QString& query);
    void setReplacement(const QString& replacement);
    FindOptions options() const;
    bool isReplaceShown() const;
    QString statusText() const;

    void showFind(bool withReplace);
    void findNext(FindDirection direction);
    void replace();
    void replaceAll();
    void done();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleAction(TextFinderAction action);
    void refreshMatches();

    TextView& m_view;
    QLineEdit* m_find;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_matchCase;
    QToolButton* m_wholeWords;
    QLabel* m_status;
    QPushButton* m_done;
    QWidget* m_replaceRow;
    QLineEdit* m_replace;
    QPushButton* m_replaceOne;
    QPushButton* m_replaceAll;
};

} // namespace wendroft
