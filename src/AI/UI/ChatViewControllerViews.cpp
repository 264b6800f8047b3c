// Building the panel's views and giving them their colours.

#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatSpinner.h"
#include "AI/UI/ChatViewController.h"
#include "AI/UI/CircleButton.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/PanelView.h"
#include "Editor/Theme/Palette.h"
#include "Support/Localization.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

// The texts stay plain and wrap at a fixed width, so a label's height depends only on its text and
// font, not on the room the centred column happens to get. No text is set here.
QLabel* wrappingLabel(qreal size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(chatFont(size));
    label->setFixedWidth(ChatViewController::kEmptyTextWidth);
    return label;
}

} // namespace

// The button becomes a child of m_header, so buildHeader() must create that widget first. It has
// no caption: the tip doubles as the accessible name, and the picture comes from applyColours().
QToolButton* ChatViewController::headerButton(const QString& tip)
{
    auto* button = new QToolButton(m_header);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(15, 15));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// Emblem and buttons are laid out without pictures; applyColours() supplies them in the right
// tint.
QWidget* ChatViewController::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setFixedHeight(30);
    m_emblem = new QLabel(m_header);
    m_emblem->setFixedWidth(16);
    m_title = new QLabel(L(u"ai.title"_s), m_header);
    m_title->setFont(chatFont(13, QFont::DemiBold));
    m_newChatButton = headerButton(L(u"ai.new"_s));
    m_settingsButton = headerButton(L(u"ai.settings"_s));
    connect(m_newChatButton, &QToolButton::clicked, this, &ChatViewController::newChat);
    connect(m_settingsButton, &QToolButton::clicked, this, &ChatViewController::openSettings);
    auto* layout = new QHBoxLayout(m_header);
    layout->setContentsMargins(16, 0, 12, 0);
    // The gaps differ from one pair to the next, so the layout's own spacing is off and each gap
    // is added by hand.
    layout->setSpacing(0);
    layout->addWidget(m_emblem);
    layout->addSpacing(7);
    layout->addWidget(m_title);
    // The stretch pushes the buttons to the right edge. It can shrink to nothing, and the fixed 8
    // after it then still keeps the title off the first button.
    layout->addStretch(1);
    layout->addSpacing(8);
    layout->addWidget(m_newChatButton);
    layout->addSpacing(4);
    layout->addWidget(m_settingsButton);
    return m_header;
}

// The scroll area and the empty view share one grid cell. The empty view is added last and so lies
// over the scroll area, centred at its own size.
QWidget* ChatViewController::buildTranscript()
{
    auto* area = new QWidget(this);
    m_scroll = new QScrollArea(area);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_doc = new QWidget;
    m_doc->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_doc);
    m_stack->setContentsMargins(14, 8, 14, 10);
    m_stack->setSpacing(4);
    // The column is never shorter than its rows: a row shown or grown is laid out at once, before
    // the scroll area fits the column again, and would otherwise squeeze the rows above it.
    m_stack->setSizeConstraint(QLayout::SetMinimumSize);
    // The resizable scroll area stretches the column to at least the viewport's height; this item
    // takes what the rows leave over, so that they aren't pulled taller.
    m_stack->addStretch(1);
    // The scroll area takes ownership of m_doc, which was created without a parent. The layout has
    // to be on the widget before this call.
    m_scroll->setWidget(m_doc);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Content that grows after the view went to its end is followed until the user scrolls.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        // A scroll bar clamps its value to the current range, so the new end can be reached only
        // once the range has grown. When the maximum goes from 400 to 460, a view at 400 would
        // stay there, 60 short of the end.
        if (m_followOnLayout)
            bar->setValue(maximum);
    });
    // Arrows, page steps, dragging and the wheel emit actionTriggered, but setValue() doesn't. The
    // jump above therefore never switches following off by itself.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_followOnLayout = false; });
    auto* layout = new QGridLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll, 0, 0);
    layout->addWidget(buildEmptyView(), 0, 0, Qt::AlignCenter);
    return area;
}

// Builds the column shown in the transcript's place: emblem, title, hint, suggestions, key button
// and privacy text. The hint and privacy labels are left blank here. It is created as a child of
// the panel and moves to the transcript's area when buildTranscript() adds it to the grid.
QWidget* ChatViewController::buildEmptyView()
{
    m_emptyView = new QWidget(this);
    m_emptyView->setContentsMargins(20, 0, 20, 20);
    auto* stack = new QVBoxLayout(m_emptyView);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignHCenter);
    m_emptyEmblem = new QLabel(m_emptyView);
    m_emptyEmblem->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(L(u"ai.empty.title"_s), m_emptyView);
    m_emptyTitle->setFont(chatFont(15, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = wrappingLabel(12.5, m_emptyView);
    m_emptyPrivacy = wrappingLabel(11, m_emptyView);
    stack->addWidget(m_emptyEmblem, 0, Qt::AlignHCenter);
    stack->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    stack->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    // A spacer adds to the layout's spacing rather than replacing it, so that spacing is taken off
    // first: 6 here plus the usual 8 gives a gap of 14.
    stack->addSpacing(14 - stack->spacing());
    for (const auto& key :
        { u"ai.suggest.summarize"_s, u"ai.suggest.polish"_s, u"ai.suggest.outline"_s }) {
        auto* button = new QPushButton(L(key), m_emptyView);
        // The pointer is captured by value because the loop variable is gone by the time of a
        // click. Passing the button lets one handler tell the suggestions apart.
        connect(button, &QPushButton::clicked, this, [this, button] { suggestionClicked(button); });
        // The list keeps the order of the keys above. It is only appended to, so building this
        // view a second time would leave the earlier buttons in it.
        m_suggestionButtons.push_back(button);
        stack->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_keyButton = new QPushButton(L(u"ai.empty.setKey"_s), m_emptyView);
    connect(m_keyButton, &QPushButton::clicked, this, &ChatViewController::openSettings);
    stack->addWidget(m_keyButton, 0, Qt::AlignHCenter);
    // Same sum as above: 8 plus the spacing of 8 makes 16.
    stack->addSpacing(16 - stack->spacing());
    stack->addWidget(m_emptyPrivacy, 0, Qt::AlignHCenter);
    return m_emptyView;
}

// The row starts closed in two ways, hidden and with a fixed height of 0. Showing it takes both a
// height and show(); either one alone leaves nothing to see.
QWidget* ChatViewController::buildStatusRow()
{
    m_statusRow = new QWidget(this);
    m_spinner = new ChatSpinner(m_statusRow);
    m_statusLabel = new ElidedLabel(Qt::ElideRight, m_statusRow);
    m_statusLabel->setFont(chatFont(11.5));
    auto* layout = new QHBoxLayout(m_statusRow);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    layout->addWidget(m_spinner);
    layout->addWidget(m_statusLabel, 1);
    m_statusRow->setFixedHeight(0);
    m_statusRow->hide();
    return m_statusRow;
}

// Stacks the chip row, the text field and the row with model list and send button inside m_box.
// The returned widget is a holder around the box, whose margins keep the border clear of the
// panel's edges.
QWidget* ChatViewController::buildComposer()
{
    m_box = new PanelView(this);
    // The box is given the palette entries themselves, not colours resolved for light or dark, and
    // applyColours() leaves it alone.
    m_box->setFill(Palette::canvas());
    m_box->setBorder(Palette::divider());
    m_box->setRadius(10);

    m_chipRow = new QWidget(m_box);
    m_chipIcon = new QLabel(m_chipRow);
    m_chipLabel = new ElidedLabel(Qt::ElideMiddle, m_chipRow);
    m_chipLabel->setFont(chatFont(11.5));
    auto* chip = new QHBoxLayout(m_chipRow);
    chip->setContentsMargins(0, 0, 0, 0);
    chip->setSpacing(5);
    chip->addWidget(m_chipIcon);
    chip->addWidget(m_chipLabel, 1);

    m_composer = new ComposerTextView(m_box);
    m_composer->setPlaceholder(L(u"ai.composer.placeholder"_s));
    // Only the starting height; the field's contentHeight() tells how much its text needs.
    m_composer->setFixedHeight(kComposerMinHeight);

    auto* bottom = new QWidget(m_box);
    m_modelPopup = new QComboBox(bottom);
    m_modelPopup->setFrame(false);
    m_modelPopup->setFont(chatFont(11.5));
    // The list's width follows its entries but stops at 210, so a long model name can't push the
    // send button out of the row.
    m_modelPopup->setMaximumWidth(210);
    m_modelPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_modelPopup->setMinimumContentsLength(4);
    m_modelPopup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_modelPopup->setToolTip(L(u"ai.model.tip"_s));
    m_sendButton = new CircleButton(24, bottom);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_modelPopup, 0);
    row->addStretch(1);
    row->addWidget(m_sendButton);

    auto* stack = new QVBoxLayout(m_box);
    stack->setContentsMargins(10, 8, 8, 7);
    stack->setSpacing(4);
    stack->addWidget(m_chipRow);
    stack->addWidget(m_composer);
    stack->addWidget(bottom);

    auto* holder = new QWidget(this);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(10, 4, 10, 10);
    margins->addWidget(m_box);
    return holder;
}

// Icons have their tint painted in, so this must run again whenever the appearance changes between
// light and dark. It uses the views without null checks: header, transcript with its empty view,
// status row and composer must all have been built before the first call.
void ChatViewController::applyColours()
{
    const bool dark = isDark(*this);
    m_emblem->setPixmap(symbolPixmap(u"sparkles"_s, 15, Palette::brand()->resolved(dark)));
    // Pixmaps need a finished colour, hence the resolving here; setTextColour() takes the palette
    // entry and the panel instead.
    const QColor secondary = Palette::textSecondary()->resolved(dark);
    m_newChatButton->setIcon(symbolPixmap(u"square.and.pencil"_s, 15, secondary));
    m_settingsButton->setIcon(symbolPixmap(u"gearshape"_s, 15, secondary));
    m_emptyEmblem->setPixmap(
        symbolPixmap(u"sparkles"_s, 26, Palette::brand()->resolved(dark), QFont::Light));
    setTextColour(*m_emptyTitle, Palette::textPrimary(), *this);
    setTextColour(*m_emptyHint, Palette::textSecondary(), *this);
    setTextColour(*m_emptyPrivacy, Palette::textTertiary(), *this);
    setTextColour(*m_statusLabel, Palette::textTertiary(), *this);
    m_chipIcon->setPixmap(
        symbolPixmap(u"doc.text"_s, 10.5, Palette::textTertiary()->resolved(dark)));
    setTextColour(*m_chipLabel, Palette::textSecondary(), *this);
    setTextColour(*m_modelPopup, Palette::textSecondary(), *this);
}

} // namespace wendroft
