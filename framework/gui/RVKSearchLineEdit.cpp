/*
 * A search field with a tool button inside the right edge of its frame; the button's look and role
 * follow whether the field is empty. Each text change runs updateSearchButton, which connects or
 * disconnects the button's click to clear and rebuilds both style sheets, since their rules depend
 * on the text. resizeEvent keeps the button placed, and the right padding of the field's sheet
 * leaves room for it.
 */
#include "RVKSearchLineEdit.h"

#include <QStyle>
#include <QToolButton>

#include <algorithm>

RVKSearchLineEdit::RVKSearchLineEdit(QWidget* parent) : QLineEdit(parent)
{
    searchButton = new QToolButton(this);
    searchButton->setFixedSize(18, 18);
    searchButton->setCursor(Qt::ArrowCursor);
    searchButton->setStyleSheet(buttonStyleSheetForCurrentState());

    connect(this, &QLineEdit::textChanged, this, &RVKSearchLineEdit::updateSearchButton);
    setPlaceholderText(tr("Search"));
    setStyleSheet(styleSheetForCurrentState());

    // The minimum size fits the frame on both sides, the button and 2 more pixels, and never goes
    // below the line edit's own minimum hint.
    const int fw = frameWidth();
    const QSize b = searchButton->sizeHint();
    const QSize msz = minimumSizeHint();
    setMinimumSize(std::max(2 * fw + b.width() + 2, msz.width()),
                   std::max(2 * fw + b.height() + 2, msz.height()));
}

RVKSearchLineEdit::~RVKSearchLineEdit() = default;

int RVKSearchLineEdit::frameWidth() const
{
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

QString RVKSearchLineEdit::styleSheetForCurrentState() const
{
    QString style = QStringLiteral("QLineEdit {");
    // An empty field shows the placeholder in italics, which is why the sheet must be rebuilt
    // whenever the text becomes empty or non-empty.
    if (text().isEmpty())
        style += QStringLiteral("font-family: 'MS Sans Serif';font-style: italic;");
    style += QStringLiteral("padding-left: 3px;");
    // Keeps typed text clear of the button: frame width plus button width plus 1.
    style += QStringLiteral("padding-right: %1px;")
                 .arg(frameWidth() + searchButton->sizeHint().width() + 1);
    style += QStringLiteral("border-width: 3px;");
    style += QStringLiteral(
        "border-image: url(:/res/icon/customcontrols/search_line_edit_border.png) 3 3 3 3 "
        "stretch;");
    style += QStringLiteral("background-color: rgba(255, 255, 255, 204);");
    style += QStringLiteral("}");
    style += QStringLiteral("QLineEdit:hover, QLineEdit:focus {");
    style += QStringLiteral("background-color: rgba(255, 255, 255, 255);");
    style += QStringLiteral("}");
    return style;
}

QString RVKSearchLineEdit::buttonStyleSheetForCurrentState() const
{
    const bool filled = !text().isEmpty();
    QString style = QStringLiteral("QToolButton {");
    style += QStringLiteral("border: none; margin: 0; padding: 0;");
    style += QStringLiteral("background-image: url(:/res/icon/customcontrols/search_line_edit_%1.png);")
                 .arg(filled ? QStringLiteral("clear") : QStringLiteral("search"));
    style += QStringLiteral("}");
    if (filled) {
        style += QStringLiteral(
            "QToolButton:hover { background-image: "
            "url(:/res/icon/customcontrols/search_line_edit_hover.png); }");
        style += QStringLiteral(
            "QToolButton:pressed { background-image: "
            "url(:/res/icon/customcontrols/search_line_edit_active.png); }");
    }
    return style;
}

void RVKSearchLineEdit::updateSearchButton(const QString& text)
{
    // UniqueConnection: every keystroke of a non-empty field passes here.
    if (!text.isEmpty())
        connect(searchButton, &QToolButton::clicked, this, &QLineEdit::clear,
                Qt::UniqueConnection);
    else
        disconnect(searchButton, &QToolButton::clicked, this, &QLineEdit::clear);
    setStyleSheet(styleSheetForCurrentState());
    searchButton->setStyleSheet(buttonStyleSheetForCurrentState());
}

void RVKSearchLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const QSize b = searchButton->sizeHint();
    // Right-aligned from the last pixel column (width - 1), less the frame, the button width and 2
    // pixels. Vertically centred with a small downward offset: at height 22 and a button hint of
    // 18, (21 + 2 - 18) / 2 = 2.
    searchButton->move((width() - 1) - frameWidth() - b.width() - 2,
                       ((height() - 1) + 2 - b.height()) / 2);
}
