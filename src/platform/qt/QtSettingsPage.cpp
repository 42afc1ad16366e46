/*
 * Turns the settings model into Qt widgets and sends clicks and key presses back to it. A change
 * in the model queues one rebuild, which throws the whole body away and has a Builder make a new
 * one from the model's elements, so what a widget shows comes from the model and not from its
 * predecessor. Focus and scroll position are read before the old body goes and put back after.
 * While the model records a shortcut, the visible page grabs the keyboard. Wrapped texts get their
 * heights in a separate step, which needs settled widths and so runs once the page is visible.
 */
#include "platform/qt/QtSettingsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/SymbolImages.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/qt/QtElidedLabel.h"
#include "platform/qt/QtImageIconEngine.h"
#include "platform/qt/QtKeyEquivalent.h"
#include "platform/qt/QtSwitch.h"

namespace kestro {

namespace {

using Style = SettingsView::TextStyle;
using Role = SettingsView::ColorRole;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Labels draw with WindowText. Push buttons draw with ButtonText, which is left alone here, so
// shortcutCell() sets that role itself.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

// The colour is worked out from the parent's palette now and fixed in the label's own, so a later
// change of theme reaches it only with the next rebuild. The name becomes the object name.
QLabel* label(const SettingsView::Text& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(qs(text.string), parent);
    l->setObjectName(QString::fromLatin1(name));
    // Left to itself, QLabel guesses the format and would draw a text that looks like markup as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(QtSettingsPage::font(text.style, text.bold));
    setTextColor(l, QtSettingsPage::color(text.color, parent->palette()));
    l->setWordWrap(text.wraps);
    if (text.wraps) {
        // Minimum makes the size hint a floor: the layout may give the text more height but should
        // not squash it. fitWrappedTexts() later sets the exact height.
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return l;
}

Color toColor(const QColor& c) {
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// A drawn symbol as a picture `side` pixels square (device-independent), sharp on the screen.
QLabel* symbol(std::shared_ptr<const Image> image, int side, const QColor& tint, QWidget* parent,
               const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(side, side);
    // With no image the label still takes up its square, so the texts beside it stay where they
    // would be.
    if (!image) return l;
    const qreal dpr = qApp->devicePixelRatio();
    // The size is asked for in device pixels: a side of 20 at a ratio of 2 gives a box of 40 × 40.
    // Marking the pixmap with the same ratio below brings it back to 20 on the page; unmarked, it
    // would count as 40 wide and not fit the label.
    const QSize pixels = QtImageIconEngine::fit(*image, QSize(side, side) * dpr);
    QPixmap pixmap = QPixmap::fromImage(QtImageIconEngine::render(*image, pixels, tint));
    pixmap.setDevicePixelRatio(dpr);
    l->setPixmap(pixmap);
    l->setAlignment(Qt::AlignCenter);
    if (!image->accessibilityDescription.empty())
        l->setAccessibleName(qs(image->accessibilityDescription));
    return l;
}

std::shared_ptr<Image> templateSymbol(const std::string& name) {
    auto image = SymbolImages::named(name, name);
    if (image) image->isTemplate = true;
    return image;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// These become object names: rebuild() gives the focus back by them and traceControls() prints
// them, so two switches must not share one.
const char* switchName(SettingsView::SwitchId id) {
    switch (id) {
        case SettingsView::SwitchId::hotKeys:
            return "switch.hotKeys";
        case SettingsView::SwitchId::dragSnap:
            return "switch.dragSnap";
        case SettingsView::SwitchId::preview:
            return "switch.preview";
        case SettingsView::SwitchId::launchAtLogin:
            return "switch.launchAtLogin";
    }
    return "switch";
}

// Builds the widgets of one page. Each element goes into `column` in the model's order.
class Builder {
public:
    // A Builder lasts only as long as one rebuild(). The click handlers connected below therefore
    // capture copies of the shared model pointer and of the ids they need, never the Builder
    // itself. std::visit picks the overload, so a new kind of element needs its own operator()
    // before this compiles.
    Builder(const std::shared_ptr<SettingsView>& model, QWidget* body, QVBoxLayout* column)
        : model_(model), body_(body), column_(column) {}

    void operator()(const SettingsView::Header& header) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(symbol(templateSymbol(header.symbol), QtSettingsPage::kHeaderSymbol,
                              QtSettingsPage::color(Role::accent, body_->palette()), body_,
                              "headerSymbol"));
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(label(header.name, body_, "appName"));
        names->addWidget(label(header.tagline, body_, "tagline"));
        row->addLayout(names);
        row->addStretch(1);
        row->addWidget(label(header.version, body_, "version"));
        column_->addLayout(row);
    }

    void operator()(const SettingsView::PermissionCard& card) {
        auto* frame = new QFrame(body_);
        frame->setObjectName(QStringLiteral("permissionCard"));
        // The control background; the id selector keeps the look to the card itself, not its
        // buttons and labels.
        const QColor fill = body_->palette().color(QPalette::Base);
        // HexArgb writes the colour as #aarrggbb, so a translucent base colour keeps its alpha in
        // the style sheet.
        frame->setStyleSheet(QStringLiteral("QFrame#permissionCard { background-color: %1; "
                                            "border-radius: 10px; }")
                                 .arg(fill.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);

        const QFont title2 = QtSettingsPage::font(Style::title2);
        // The icon is as high as a line of title2 text, so it grows with the application's font.
        const int iconSide = QFontMetrics(title2).height();
        const QColor tint = QtSettingsPage::color(card.symbolColor, frame->palette());
        row->addWidget(symbol(SymbolImages::badge(card.symbol, toColor(tint), {1, 1, 1, 1}),
                              iconSide, tint, frame, "permissionSymbol"),
                       0, Qt::AlignVCenter);

        // The texts stay together, centred beside the icon and the buttons.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        texts->addWidget(label(card.title, frame, "permissionTitle"));
        texts->addWidget(label(card.detail, frame, "permissionDetail"));
        if (card.hint) texts->addWidget(label(*card.hint, frame, "permissionHint"));
        texts->addStretch(1);
        row->addLayout(texts, 1);

        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(6);
        buttons->addStretch(1);
        int index = 0;
        for (const auto& b : card.buttons) {
            auto* button = new QPushButton(qs(b.title), frame);
            // The small control size: the card's texts need the width more than the buttons.
            button->setFont(QtSettingsPage::font(Style::subheadline));
            // Named by position, permissionButton0, permissionButton1 and so on: after a rebuild
            // the focus returns to the button in the same place, even if its action has changed.
            button->setObjectName(QStringLiteral("permissionButton%1").arg(index++));
            // Copied, because b refers to the card being visited and the click comes long after.
            const auto action = b.action;
            QObject::connect(button, &QPushButton::clicked, frame,
                             [model = model_, action] { model->press(action); });
            buttons->addWidget(button, 0, Qt::AlignHCenter);
        }
        buttons->addStretch(1);
        row->addLayout(buttons);
        column_->addWidget(frame);
    }

    void operator()(const SettingsView::Separator&) { column_->addWidget(separator(body_)); }

    void operator()(const SettingsView::LanguagePicker& picker) {
        auto* row = new QHBoxLayout;
        auto* caption = new QLabel(qs(picker.label), body_);
        caption->setObjectName(QStringLiteral("languageLabel"));
        auto* combo = new QComboBox(body_);
        combo->setObjectName(QStringLiteral("languagePicker"));
        for (const auto& entry : picker.entries) {
            // The language travels with the row as item data, so the handler does not depend on
            // the entries being in the order of the enum's values.
            combo->addItem(qs(entry.name), static_cast<int>(entry.language));
            // The row just added is the last one, count() - 1. If no entry matches, the combo box
            // stays on the first, which Qt selects by itself when the list stops being empty.
            if (entry.language == picker.selected) combo->setCurrentIndex(combo->count() - 1);
        }
        caption->setBuddy(combo);
        // QComboBox sends activated only when the user picks a row, not for setCurrentIndex(), so
        // filling the list above never calls chooseLanguage().
        QObject::connect(combo, &QComboBox::activated, combo, [model = model_, combo](int index) {
            model->chooseLanguage(static_cast<AppLanguage>(combo->itemData(index).toInt()));
        });
        row->addWidget(caption);
        row->addWidget(combo);
        row->addStretch(1);
        column_->addLayout(row);
    }

    void operator()(const SettingsView::Switches& switches) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(10);
        for (const auto& s : switches.rows) {
            auto* toggle = new QtSwitch(qs(s.label), body_);
            toggle->setObjectName(QString::fromLatin1(switchName(s.id)));
            toggle->setChecked(s.on);
            toggle->setEnabled(s.enabled);
            const auto id = s.id;
            QObject::connect(toggle, &QtSwitch::clicked, toggle,
                             [model = model_, toggle, id](bool on) {
                                 // A change the model reports from inside this call only queues a
                                 // rebuild, so toggle is not deleted by it and can still be
                                 // corrected below.
                                 model->setSwitch(id, on);
                                 // The model decides what the switch shows: launch at login
                                 // waits for the desktop's answer.
                                 for (const auto& now : model->switches().rows)
                                     if (now.id == id) toggle->setChecked(now.on);
                             });
            // This note stands beside its switch, in a row of their own, while the drag-snap note
            // goes on the line below. The continue keeps toggle from being added a second time to
            // the outer column.
            if (id == SettingsView::SwitchId::launchAtLogin && switches.launchAtLoginNote) {
                auto* row = new QHBoxLayout;
                row->addWidget(toggle);
                row->addWidget(label(*switches.launchAtLoginNote, body_, "launchAtLoginNote"), 1);
                rows->addLayout(row);
                continue;
            }
            rows->addWidget(toggle);
            if (id == SettingsView::SwitchId::dragSnap && switches.dragSnapNote)
                rows->addWidget(label(*switches.dragSnapNote, body_, "dragSnapNote"));
        }
        if (switches.loginError) rows->addWidget(label(*switches.loginError, body_, "loginError"));
        if (switches.saveError) rows->addWidget(label(*switches.saveError, body_, "saveError"));
        column_->addLayout(rows);
    }

    void operator()(const SettingsView::ShortcutsTitle& title) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(title.text, body_, "shortcutsTitle"), 1);
        auto* reset = new QPushButton(qs(title.resetTitle), body_);
        reset->setObjectName(QStringLiteral("resetShortcuts"));
        reset->setFont(QtSettingsPage::font(Style::caption));
        QObject::connect(reset, &QPushButton::clicked, reset,
                         [model = model_] { model->resetShortcuts(); });
        row->addWidget(reset, 0, Qt::AlignVCenter);
        column_->addLayout(row);
    }

    void operator()(const SettingsView::AlternativesOffer& offer) {
        auto* frame = new QFrame(body_);
        frame->setObjectName(QStringLiteral("alternativesOffer"));
        frame->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(8, 6, 8, 6);
        row->addWidget(label(offer.text, frame, "alternativesText"), 1);
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(4);
        auto* accept = new QPushButton(qs(offer.acceptTitle), frame);
        accept->setObjectName(QStringLiteral("alternativesAccept"));
        auto* decline = new QPushButton(qs(offer.declineTitle), frame);
        decline->setObjectName(QStringLiteral("alternativesDecline"));
        for (auto* b : {accept, decline}) {
            b->setFont(QtSettingsPage::font(Style::caption));
            buttons->addWidget(b);
        }
        QObject::connect(accept, &QPushButton::clicked, accept,
                         [model = model_] { model->acceptAlternatives(); });
        QObject::connect(decline, &QPushButton::clicked, decline,
                         [model = model_] { model->declineAlternatives(); });
        row->addLayout(buttons);
        column_->addWidget(frame);
    }

    void operator()(const SettingsView::ShortcutGrid& grid) {
        auto* scroll = new QScrollArea(body_);
        scroll->setObjectName(QStringLiteral("shortcutGrid"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The content takes the viewport's width, so with no horizontal bar the columns have to
        // share what there is; long titles give way, not the page.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setMaximumHeight(static_cast<int>(SettingsView::ShortcutGrid::maxHeight));
        // One row at least, whatever else the page shows.
        scroll->setMinimumHeight(32);
        // Together with the stretch of 1 in the column, this hands the list the height the other
        // elements leave over, between the minimum and the maximum set above.
        scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        scroll->viewport()->setAutoFillBackground(false);

        auto* content = new QWidget(scroll);
        content->setObjectName(QStringLiteral("shortcutGridContent"));
        content->setAutoFillBackground(false);
        auto* layout = new QGridLayout(content);
        layout->setContentsMargins(0, 0, 4, 0);
        layout->setHorizontalSpacing(static_cast<int>(SettingsView::ShortcutGrid::columnSpacing));
        layout->setVerticalSpacing(static_cast<int>(SettingsView::ShortcutGrid::rowSpacing));
        for (int c = 0; c < SettingsView::ShortcutGrid::columns; ++c) {
            // Equal stretch and a tiny minimum let the columns share the width without a long
            // title claiming a wide one.
            layout->setColumnStretch(c, 1);
            layout->setColumnMinimumWidth(c, 10);
        }
        int index = 0;
        for (const auto& cell : grid.cells) {
            // Cells fill the grid row by row from the left: with two columns, cell 3 would land in
            // row 3 / 2 = 1, column 3 % 2 = 1.
            layout->addWidget(shortcutCell(cell, content),
                              index / SettingsView::ShortcutGrid::columns,
                              index % SettingsView::ShortcutGrid::columns, Qt::AlignTop);
            ++index;
        }
        // rowCount() is the index just past the last row. That empty row takes up spare height, so
        // the cells stay together at the top.
        layout->setRowStretch(layout->rowCount(), 1);
        scroll->setWidget(content);
        column_->addWidget(scroll, 1);
    }

    void operator()(const SettingsView::Footnote& footnote) {
        column_->addWidget(label(footnote.text, body_, "footnote"));
    }

private:
    QWidget* shortcutCell(const SettingsView::ShortcutCell& cell, QWidget* parent) {
        auto* widget = new QWidget(parent);
        widget->setObjectName(QStringLiteral("cell:") + qs(cell.id));
        widget->setFocusPolicy(Qt::NoFocus);
        auto* stack = new QVBoxLayout(widget);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);

        const QFont text = QtSettingsPage::font(Style::cell);
        auto* title = new QtElidedLabel(qs(cell.title), widget);
        title->setObjectName(QStringLiteral("cellTitle"));
        title->setFont(text);
        row->addWidget(title, 1);
        row->addSpacing(4);

        // The keys are a flat button: choosing it waits for the new keys.
        auto* glyphs = new QPushButton(qs(cell.shortcut), widget);
        glyphs->setObjectName(QStringLiteral("cellShortcut"));
        // The cell being recorded is the one that looks pressed: raised from flat and checked.
        // Both come from the model's state at the time of the rebuild.
        glyphs->setFlat(!cell.recording);
        glyphs->setCheckable(true);
        glyphs->setChecked(cell.recording);
        glyphs->setFont(text);
        glyphs->setCursor(Qt::PointingHandCursor);
        glyphs->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 4px; }"));
        // A taken shortcut wins over an empty one: orange if taken, otherwise secondary if none is
        // set, otherwise the normal text colour.
        setTextColor(glyphs, QtSettingsPage::color(cell.taken  ? Role::orange
                                                   : cell.none ? Role::secondary
                                                               : Role::primary,
                                                   widget->palette()));
        QPalette buttonPalette = glyphs->palette();
        // A push button draws its caption with ButtonText, so the colour that setTextColor() put
        // into WindowText is copied over; without this the orange would not show.
        buttonPalette.setColor(QPalette::ButtonText, glyphs->palette().color(QPalette::WindowText));
        glyphs->setPalette(buttonPalette);
        // The button keeps the width its keys need, so in a narrow column it is the title that
        // gets less room.
        glyphs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        const std::string id = cell.id;
        QObject::connect(glyphs, &QPushButton::clicked, glyphs, [model = model_, id] {
            // A second click on the cell being recorded cancels; a click on another cell selects
            // that one. The model is asked at the time of the click, since its state may have
            // changed after this cell was built.
            if (model->recordingId() == id)
                model->cancelRecording();
            else
                model->selectShortcut(id);
        });
        row->addWidget(glyphs);
        stack->addLayout(row);

        if (cell.taken) {
            auto* mark = label({cell.takenMark, Style::caption2, Role::orange, false, true}, widget,
                               "cellTaken");
            stack->addWidget(mark);
            widget->setToolTip(qs(cell.takenHelp));
            glyphs->setToolTip(qs(cell.takenHelp));
            mark->setToolTip(qs(cell.takenHelp));
        }
        return widget;
    }

    std::shared_ptr<SettingsView> model_;
    QWidget* body_;
    QVBoxLayout* column_;
};

}  // namespace

// The page keeps the size the model names, and the list inside scrolls instead of the window
// growing. The first rebuild() runs before the page is visible, so fitting the texts is left to
// showEvent().
QtSettingsPage::QtSettingsPage(std::shared_ptr<SettingsView> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("settingsPage"));
    setFixedSize(static_cast<int>(SettingsView::size.width),
                 static_cast<int>(SettingsView::size.height));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_->setChangeHandler([this] { scheduleRebuild(); });
    rebuild();
}

QtSettingsPage::~QtSettingsPage() {
    // The model is shared and may outlive the page, while its handler holds a bare pointer to the
    // page.
    model_->setChangeHandler(nullptr);
}

// A view of any other kind gives null. The new page has no parent, so whoever receives it has to
// give it one or delete it.
QWidget* QtSettingsPage::render(const std::shared_ptr<View>& view) {
    auto page = std::dynamic_pointer_cast<SettingsView>(view);
    return page ? new QtSettingsPage(std::move(page)) : nullptr;
}

// A change is often reported from inside a click on one of the body's own widgets, and deleting
// the body there would destroy the button in the middle of its signal; hence the queued call. The
// flag merges changes: three in a row before the loop comes round give one rebuild. Qt drops the
// call if the page is destroyed first.
void QtSettingsPage::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that a change reported during rebuild() queues another
            // one and is not lost.
            rebuildPending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void QtSettingsPage::rebuild() {
    // What the user was at survives the rebuild: the keyboard focus and the list's position.
    QString focused;
    if (QWidget* f = QApplication::focusWidget(); f && body_ && body_->isAncestorOf(f))
        focused = f->objectName();
    int scrolled = 0;
    if (body_)
        if (auto* grid = body_->findChild<QScrollArea*>(QStringLiteral("shortcutGrid")))
            scrolled = grid->verticalScrollBar()->value();

    // The widgets inside go with it, along with their connections, and Qt takes the body out of
    // the page's layout. Focus and scroll position must have been read by now.
    delete body_;
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("settingsBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(
        static_cast<int>(SettingsView::margin), static_cast<int>(SettingsView::margin),
        static_cast<int>(SettingsView::margin), static_cast<int>(SettingsView::margin));
    column->setSpacing(static_cast<int>(SettingsView::spacing));
    Builder builder(model_, body_, column);
    for (const auto& element : model_->body()) std::visit(builder, element);
    column->addStretch(0);
    layout()->addWidget(body_);
    // Layouts leave out widgets not shown yet; a page not on screen fits its texts when shown.
    if (isVisible()) {
        // A child added to a parent already on screen stays hidden until it is shown, so this has
        // to come before the fitting.
        body_->show();
        fitWrappedTexts();
        traceControls();
    }

    if (auto* grid = body_->findChild<QScrollArea*>(QStringLiteral("shortcutGrid"))) {
        // setValue() limits itself to the bar's current range. The content needs its size first,
        // or an old position of, say, 120 could be cut to 0 and the list would jump to the top.
        grid->widget()->adjustSize();
        grid->verticalScrollBar()->setValue(scrolled);
    }
    // A name the new body lacks, such as a permission button whose card has gone, simply leaves
    // the focus unset.
    if (!focused.isEmpty())
        if (auto* w = body_->findChild<QWidget*>(focused)) w->setFocus(Qt::OtherFocusReason);
    followRecording();
}

// The model's recording state reaches the keyboard here, at the end of each rebuild.
// keyboardGrabbed_ holds what was last done, so a rebuild in the middle of a recording does not
// grab again, and each release answers one grab.
void QtSettingsPage::followRecording() {
    const bool recording = model_->recordingId().has_value() && isVisible();
    if (recording == keyboardGrabbed_) return;
    keyboardGrabbed_ = recording;
    if (recording)
        grabKeyboard();
    else
        releaseKeyboard();
}

// The rebuild that cancelling may queue comes only later, so the keyboard is released at once; a
// hidden page holding it would keep keys from the other windows. Since the flag is cleared too, a
// later followRecording() finds nothing to do.
void QtSettingsPage::hideEvent(QHideEvent* event) {
    model_->cancelRecording();
    if (keyboardGrabbed_) {
        keyboardGrabbed_ = false;
        releaseKeyboard();
    }
    QWidget::hideEvent(event);
}

void QtSettingsPage::keyPressEvent(QKeyEvent* event) {
    if (!model_->recordingId()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even if nothing comes of it, so a key pressed during recording does not travel on
    // to the parent widgets.
    event->accept();
    const bool bare = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                             Qt::ShiftModifier | Qt::MetaModifier)) == 0;
    // Only the bare key cancels. Escape with a modifier goes on to the tests below like any other
    // combination.
    if (bare && event->key() == Qt::Key_Escape) {
        model_->cancelRecording();
        return;
    }
    // Bare Backspace or Delete records an empty value in place of keys. With a modifier, as in
    // Ctrl+Delete, they are keys to record.
    if (bare && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        model_->recordShortcut({});
        return;
    }
    // Only modifiers so far, or keys that would swallow typing: keep waiting.
    const auto keys = QtKeyEquivalent::fromKeyEvent(*event);
    // The combination is written out as text and parsed back, so nothing is recorded here that
    // parse() would refuse. Returning without a call to the model leaves the recording running.
    if (!keys || !KeyCombination::parse(keys->text())) return;
    model_->recordShortcut(*keys);
}

void QtSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitWrappedTexts();
    // The window lays out what holds the page after this: say where things are once it has.
    QMetaObject::invokeMethod(
        this, [this] { traceControls(); }, Qt::QueuedConnection);
}

void QtSettingsPage::traceControls() {
    // With KESTRO_TRACE, where each switch and the language picker sit inside the window, so
    // that a test can click them as a user would.
    if (!LinuxSystemLog::tracing()) return;
    auto line = [this](const QWidget* w) {
        // Positions count from the window's top left corner, in device-independent pixels. A
        // switch at 20,140 that is 300 wide and 24 high gives "Kestro: settings control
        // switch.preview at 20,140 300x24".
        const QPoint at = w->mapTo(window(), QPoint(0, 0));
        LinuxSystemLog::diagnostic("Kestro: settings control " + w->objectName().toStdString() +
                                   " at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                                   " " + std::to_string(w->width()) + "x" +
                                   std::to_string(w->height()));
    };
    for (const QtSwitch* s : body_->findChildren<QtSwitch*>()) line(s);
    if (const auto* combo = body_->findChild<QComboBox*>()) line(combo);
}

void QtSettingsPage::fitWrappedTexts() {
    // Nested box layouts do not always give a wrapped text the height its final width needs;
    // once the widths are settled, each asks for exactly that height, and whatever room is left
    // goes to the shortcut list, which scrolls. Heights do not change widths, so this settles
    // at once; the loop only guards against a layout that says otherwise.
    layout()->activate();
    for (int pass = 0; pass < 4; ++pass) {
        // The page's layout has just sized the body; this one spreads that size over the elements.
        // It runs in each pass because the minimum heights set by the previous one move things.
        body_->layout()->activate();
        bool changed = false;
        auto fit = [&changed](QWidget* w) {
            // A label's answer never drops below its minimum height: ask without one.
            const int before = w->minimumHeight();
            w->setMinimumHeight(0);
            // heightForWidth() answers -1 for a widget whose height does not depend on its width;
            // that becomes 0, meaning no minimum.
            const int needed = std::max(0, w->heightForWidth(w->width()));
            w->setMinimumHeight(needed);
            changed = changed || needed != before;
        };
        for (QLabel* l : body_->findChildren<QLabel*>())
            if (l->wordWrap()) fit(l);
        for (QtSwitch* s : body_->findChildren<QtSwitch*>()) fit(s);
        // A new label that needs 51 goes from 0 to 51 in the first pass, which counts as a change;
        // the second pass finds 51 again and ends here.
        if (!changed) return;
    }
}

// Sizes are relative to the application's font, except for cells. The title and headline styles
// are bold whatever the caller passes.
QFont QtSettingsPage::font(SettingsView::TextStyle style, bool bold) {
    QFont f = QApplication::font();
    double scale = 1.0;
    switch (style) {
        case Style::body:
            break;
        case Style::title:
            scale = 1.6;
            bold = true;
            break;
        case Style::title2:
            scale = 1.35;
            break;
        case Style::headline:
            bold = true;
            break;
        case Style::subheadline:
            scale = 0.95;
            break;
        case Style::caption:
            scale = 0.85;
            break;
        case Style::caption2:
            scale = 0.8;
            break;
        case Style::cell:
            // The shortcut list has a fixed size in pixels and returns before the scaling, so a
            // larger application font does not widen its cells.
            f.setPixelSize(kCellFontPixels);
            f.setBold(bold);
            return f;
    }
    // pointSizeF() is -1 for a font set in pixels, so then the pixel size is scaled, rounded and
    // kept at 1 or more: 15 × 0.85 = 12.75 gives 13.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * scale);
    else
        f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * scale + 0.5)));
    f.setBold(bold);
    return f;
}

QColor QtSettingsPage::color(SettingsView::ColorRole role, const QPalette& palette) {
    // The signal colours are a shade darker on a light window, so they stay readable as text.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    // The first three roles are taken from the palette and follow the theme by themselves. The
    // signal colours are fixed pairs: a window of grey 239 has lightness 239, not below 128, so it
    // gets the second of each.
    switch (role) {
        case Role::primary:
            return palette.color(QPalette::WindowText);
        case Role::secondary:
            return palette.color(QPalette::PlaceholderText);
        case Role::accent:
            return palette.color(QPalette::Highlight);
        case Role::green:
            return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
        case Role::orange:
            return dark ? QColor(255, 159, 10) : QColor(230, 126, 0);
        case Role::red:
            return dark ? QColor(255, 69, 58) : QColor(200, 30, 30);
    }
    // A role not handled above is drawn as ordinary text.
    return palette.color(QPalette::WindowText);
}

}  // namespace kestro
