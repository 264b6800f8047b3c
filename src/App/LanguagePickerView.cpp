/*
 * Builds the picker's content and keeps one selected code that drives everything shown. Tile
 * clicks and arrow keys both end in select(), which stores the code, highlights the matching tile
 * and rewrites the texts in that language; the continue button then emits the stored code. Tiles
 * are appended in the order of Localization::languages(), and select() and move() rely on a tile's
 * index being its language's index.
 */
#include "App/LanguagePickerView.h"

#include "App/LanguageTile.h"
#include "Support/Localization.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Resources of a static library stay out of the program unless something names them.
static void initIconResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // wendroft.
    Q_INIT_RESOURCE(appicon);
}

namespace wendroft {
namespace {

constexpr int kIconSize = 76;
constexpr int kSpacing = 22;
constexpr int kTileSpacing = 10;

// The label has no parent yet; the layout it is added to gives it one.
QLabel* text(const QString& objectName, int pixelSize, QFont::Weight weight)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

LanguagePickerView::LanguagePickerView(const QString& initial, QWidget* parent)
    : QWidget(parent)
{
    initIconResources();
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 34, 32, 28);
    column->setSpacing(kSpacing);

    auto* icon = new QLabel;
    // Rendered for the screen's pixel ratio so that it stays sharp: at a ratio of 2 the 76-point
    // icon is drawn with 152 pixels a side and still takes up 76 points.
    icon->setPixmap(QIcon(QStringLiteral(":/appicon/wendroft.svg"))
                        .pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setScaledContents(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = text(QStringLiteral("title"), 22, QFont::DemiBold);
    m_subtitle = text(QStringLiteral("subtitle"), 13, QFont::Normal);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    column->addLayout(texts);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kTileSpacing);
    grid->setVerticalSpacing(kTileSpacing);
    const QList<Localization::Language>& languages = Localization::languages();
    for (qsizetype i = 0; i < languages.size(); ++i) {
        auto* tile = new LanguageTile(languages[i].name);
        tile->setObjectName(languages[i].code);
        connect(
            tile, &LanguageTile::clicked, this, [this, code = languages[i].code] { select(code); });
        // Filled row by row: with two columns, index 3 lands in row 1, column 1.
        grid->addWidget(tile, int(i / kColumns), int(i % kColumns));
        m_tiles.append(tile);
    }
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);

    m_continue = new QPushButton;
    m_continue->setObjectName(QStringLiteral("continue"));
    m_continue->setDefault(true);
    m_continue->setAutoDefault(true);
    m_continue->setMinimumSize(140, 32);
    // Keyboard focus stays with the view, whose keyPressEvent() handles the arrows and clicks this
    // button for Return and Enter.
    m_continue->setFocusPolicy(Qt::NoFocus);
    connect(m_continue, &QPushButton::clicked, this, [this] { emit continued(m_selection); });
    column->addWidget(m_continue, 0, Qt::AlignHCenter);

    // Comes last because select() writes to the tiles, both labels and the button, which must
    // exist by then.
    select(initial);
}

// A code that is not in the list is still stored and used for the texts, but no tile is
// highlighted.
void LanguagePickerView::select(const QString& code)
{
    m_selection = code;
    const QList<Localization::Language>& languages = Localization::languages();
    for (qsizetype i = 0; i < languages.size(); ++i)
        m_tiles[i]->setSelected(languages[i].code == code);
    m_title->setText(Localization::string(QStringLiteral("language.picker.title"), code));
    m_subtitle->setText(Localization::string(QStringLiteral("language.picker.subtitle"), code));
    m_continue->setText(Localization::string(QStringLiteral("language.picker.continue"), code));
}

// Turns the direction into a step in the flat list and drops targets outside it. With five
// languages, Down from index 3 gives 5 and Up from index 1 gives -1, so neither moves. If the
// selected code is not in the list there is no starting point, and nothing happens.
void LanguagePickerView::move(Direction direction)
{
    const QList<Localization::Language>& languages = Localization::languages();
    const auto at = std::find_if(languages.begin(), languages.end(),
        [this](const Localization::Language& language) { return language.code == m_selection; });
    if (at == languages.end())
        return;
    int step = 0;
    switch (direction) {
    case Direction::Up:
        step = -kColumns;
        break;
    case Direction::Down:
        step = kColumns;
        break;
    case Direction::Left:
        step = -1;
        break;
    case Direction::Right:
        step = 1;
        break;
    }
    const qsizetype target = (at - languages.begin()) + step;
    if (target >= 0 && target < languages.size())
        select(languages[target].code);
}

void LanguagePickerView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        move(Direction::Up);
        return;
    case Qt::Key_Down:
        move(Direction::Down);
        return;
    case Qt::Key_Left:
        move(Direction::Left);
        return;
    case Qt::Key_Right:
        move(Direction::Right);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_continue->click();
        return;
    default:
        // The base class ignores the keys it does not use, which lets them travel on to the
        // parent.
        QWidget::keyPressEvent(event);
    }
}

void LanguagePickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The arrow keys work at once.
    setFocus(Qt::OtherFocusReason);
}

} // namespace wendroft
