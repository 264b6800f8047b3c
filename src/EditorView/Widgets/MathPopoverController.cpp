/*
 * Edits the TeX source of one formula and shows its rendering while the user types. Typing
 * restarts a short timer; when it fires, the normalized text becomes a render request, answered
 * from the renderer's cache or later through a callback. The latest request is kept in
 * m_requested, and a late answer is shown only if it still matches. The result is either a picture
 * or an error text, and the two labels share one place, so filling one clears the other. install()
 * connects all this to a view, with a new popover for each request.
 */
#include "EditorView/Widgets/MathPopoverController.h"

#include "Appearance/Palette.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "EditorView/MarkdownTextView.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace wendroft {

// isNew is passed apart from the text, because a new formula can come with initial text; the base
// gets the opposite flag, whether an item exists.
MathPopoverController::MathPopoverController(const std::optional<QString>& latex, bool isNew,
    std::function<void(const QString&)> onCommit, std::function<void()> onRemove,
    std::function<void()> onClose, QWidget* parent)
    : FieldPopover(latex.value_or(QString()), L(QStringLiteral("math.remove")),
        L(QStringLiteral("math.apply")), !isNew,
        { std::move(onCommit), std::move(onRemove), std::move(onClose) }, parent)
    , m_preview(new QLabel(this))
    , m_message(new QLabel(this))
{
    setFixedSize(kSize);
    const bool dark = MathAttachmentCell::isDark(this);

    auto* icon = new QLabel(this);
    icon->setFixedWidth(16);
    if (const auto image = symbol(
            QStringLiteral("function"), 13, QFont::Normal, Palette::textTertiary()->resolved(dark)))
        icon->setPixmap(QPixmap::fromImage(*image));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(13);
    field()->setFont(mono);
    field()->setPlaceholderText(L(QStringLiteral("math.placeholder")));
    // textEdited comes from the user's typing only, not from setText. Each edit restarts the
    // single-shot timer, so rendering waits until kDebounceMs have passed without a keystroke.
    connect(field(), &QLineEdit::textEdited, this, [this] { m_refreshTimer.start(); });
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kDebounceMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MathPopoverController::refreshPreview);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFixedHeight(56);
    QFont small = m_message->font();
    small.setPointSizeF(12);
    m_message->setFont(small);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Limits a long error to three lines so that it cannot push the buttons out of the fixed-size
    // popover.
    m_message->setMaximumHeight(3 * m_message->fontMetrics().lineSpacing());
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, Palette::codeInlineText()->resolved(dark));
    m_message->setPalette(messagePalette);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(14, 0, 14, 0);
    top->setSpacing(8);
    top->addWidget(icon);
    top->addWidget(field(), 1);
    // The error text stands over the preview's room.
    auto* previewCell = new QGridLayout;
    previewCell->setContentsMargins(14, 0, 14, 0);
    previewCell->addWidget(m_preview, 0, 0);
    previewCell->addWidget(m_message, 0, 0, Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 12, 0);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    buttons->addWidget(removeButton());
    buttons->addWidget(applyButton());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 10);
    column->setSpacing(0);
    column->addLayout(top);
    column->addSpacing(10);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(12, 0, 12, 0);
    line->addWidget(separator);
    column->addLayout(line);
    column->addSpacing(8);
    column->addLayout(previewCell);
    column->addStretch(1);
    column->addLayout(buttons);
}

void MathPopoverController::showEvent(QShowEvent* event)
{
    FieldPopover::showEvent(event);
    // The start text raises no textEdited, so the first preview is asked for here, when the
    // popover is shown.
    refreshPreview();
}

// An empty formula removes an existing one and only closes for a new one.
void MathPopoverController::commit()
{
    // Normalizes as refreshPreview() does, so the committed source is the one that was previewed,
    // and a text that normalizes to nothing counts as empty.
    const QString source = MathAttachment::normalized(field()->text());
    if (!source.isEmpty())
        commitText(source);
    else if (hasExisting())
        removeItem();
    else
        cancel();
}

// Only the latest request may show its result: an answer for an older text is dropped.
void MathPopoverController::refreshPreview()
{
    const QString source = MathAttachment::normalized(field()->text());
    if (source.isEmpty()) {
        // Forgetting the request also drops an answer still under way; otherwise the old formula
        // would appear under an empty field.
        m_requested.reset();
        m_preview->clear();
        m_message->clear();
        return;
    }
    const bool dark = MathAttachmentCell::isDark(this);
    // The appearance and the text colour are part of the request, since the picture is rendered
    // with its colours in it.
    const DiagramRenderRequest request(DiagramRenderKind::math(false), source, dark,
        kPreviewFontSize, DiagramRenderer::cssColor(*Palette::textPrimary(), dark));
    // Set before the renderer is asked, because the callback compares its own request with this
    // one.
    m_requested = request;
    DiagramRenderer& renderer = DiagramRenderer::shared();
    if (const std::optional<DiagramRenderOutput> cached = renderer.cached(request)) {
        showOutput(*cached);
        return;
    }
    // The popover can be closed and destroyed before the answer comes, so the callback holds a
    // guarded pointer and its own copy of the request.
    renderer.render(request, DiagramRenderPriority::Urgent, nullptr, QUuid::createUuid(),
        [self = QPointer(this), request](const DiagramRenderOutput& output) {
            if (self && self->m_requested == request)
                self->showOutput(output);
        });
}

void MathPopoverController::showOutput(const DiagramRenderOutput& output)
{
    if (output.error) {
        m_preview->clear();
        m_message->setText(*output.error);
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(output.image);
    // The ratio of image pixels to logical width: an image 200 pixels wide for a size of 100 gets
    // 2 and stays sharp on a dense screen. The lower bound of 1 prevents a division by zero for an
    // empty size.
    pixmap.setDevicePixelRatio(output.image.width() / std::max<qreal>(1, output.size.width()));
    const QSizeF room = m_preview->size();
    if (pixmap.deviceIndependentSize().width() > room.width()
        || pixmap.deviceIndependentSize().height() > room.height()) {
        // Fits the logical size into the room, then returns to device pixels, which is what
        // scaled() takes. At ratio 2, a formula of 744 by 100 in a room of 372 by 56 is fitted to
        // 372 by 50, so the pixmap becomes 744 by 100 pixels. Smaller formulas are not enlarged.
        const QSize fitted = (pixmap.deviceIndependentSize().scaled(room, Qt::KeepAspectRatio)
            * pixmap.devicePixelRatio())
                                 .toSize();
        const qreal ratio = pixmap.devicePixelRatio();
        pixmap = pixmap.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The scaled copy needs the same ratio, or its pixels would be taken for logical units and
        // overflow the room.
        pixmap.setDevicePixelRatio(ratio);
    }
    m_preview->setPixmap(pixmap);
    m_message->clear();
}

void MathPopoverController::install(MarkdownTextView& view)
{
    view.services.presentMathPopover
        = [viewport = QPointer<QWidget>(view.viewport())](const MathPopoverRequest& request) {
              if (!viewport)
                  return;
              // The request says whether a formula exists, the constructor whether it is new,
              // hence the negation.
              auto* popover = new MathPopoverController(request.initial, !request.hasExisting,
                  request.onCommit, request.onRemove, request.onClose, viewport->window());
              popover->present(*viewport, request.anchor);
          };
}

} // namespace wendroft
