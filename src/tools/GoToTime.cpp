/*
 * Finds the first line at or after a time the user types and selects it. The dialog's accept
 * parses the text and resolves it against span_, the first and last times read near the ends of
 * the log. A merged view is then searched on the spot; a single log goes through look to a
 * GoToTimeSearch, whose answer comes back in found, which may start a second search from the
 * start. Each path ends in go, which closes the dialog, or in refuse, which keeps it open. way_
 * and micros_ describe the search under way, and spanStale_ tells that the span must be read
 * again.
 */
#include "GoToTime.h"

#include "merge/ListedTimes.h"
#include "merge/MergedRows.h"
#include "merge/MergedTimes.h"
#include "merge/TimeLookup.h"
#include "desktop/ErrorGuard.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <variant>

namespace tools {

using textlist::LogView;
using textlist::TextPoint;

namespace {

// The last timed line among the last reach lines, read from the first of them on: a listed log
// times lines a block at a time going forwards, and going backwards times a block for each line
// (the last 1000 lines of a log that times one in 10 000 took 10 to 18 ms so).
std::optional<merge::TimedLine> lastTimedLineReadForwards(merge::TimedLines& lines, std::int64_t reach)
{
    std::optional<merge::TimedLine> last;
    for (std::int64_t line = std::max<std::int64_t>(0, lines.lineCount() - reach); line < lines.lineCount(); ++line)
        if (const auto t = lines.timeOf(line))
            last = merge::TimedLine {line, *t};
    return last;
}

} // namespace

bool goToListLine(LogView* view, std::int64_t line)
{
    // A filter may hide the line, and its row then belongs to another. One further down will do,
    // as it still comes at or after the wanted line; an earlier one means that nothing from there
    // on is shown. If the last line shown is 40, asking for 50 finds 40 and fails.
    if (view->rowCount() == 0 || view->lineAtRow(view->rowOfLine(line)) < line)
        return false;
    view->revealRange({line, 0}, {line, TextPoint::kLineEnd});
    return true;
}

GoToTimeDialog::GoToTimeDialog(LogView* view, follow::Listing* listing, std::optional<std::int32_t> utcOffsetSeconds)
    : QDialog(view->window()), view_(view), listing_(listing), offset_(utcOffsetSeconds)
{
    search_ = new GoToTimeSearch(listing_, this);
    connect(search_, &GoToTimeSearch::found, this, &GoToTimeDialog::found);
    connect(search_, &GoToTimeSearch::slow, this, [this] {
        // A search from the start has its note from look already; the binary one, usually quick,
        // gets one only when it turns out slow.
        if (way_ == TimeSearchWay::Binary) {
            note_->setText(tr("Looking for the first line at or after %1…").arg(shown(micros_)));
            note_->show();
        }
    });
    connect(search_, &GoToTimeSearch::dropped, this,
            [this] { refuse(tr("The list was emptied while it was read: press OK to look again.")); });
    setWindowTitle(tr("Go to time"));
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(this);
    layout->addWidget(prompt_);
    field_ = new QLineEdit(this);
    layout->addWidget(field_);
    hint_ = new QLabel(this);
    layout->addWidget(hint_);
    note_ = new QLabel(this);
    note_->setStyleSheet(QStringLiteral("color: #c00000"));
    note_->setWordWrap(true);
    note_->hide();
    layout->addWidget(note_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &GoToTimeDialog::reject);
    layout->addWidget(buttons);
    // The list emptied or listed again: what was read of it no longer holds (the search running
    // ends by itself).
    connect(listing_, &follow::Listing::cleared, this, [this] { showSpan(); });
    // Lines came while the dialog is open: the last time is read again when it is asked for.
    connect(listing_, &follow::Listing::appended, this, [this] { spanStale_ = true; });
    showSpan();
}

GoToTimeDialog::~GoToTimeDialog() = default;

std::unique_ptr<merge::TimedLines> GoToTimeDialog::times() const
{
    // Merged rows carry their times in their order; a single log's are read from a snapshot of its
    // lines.
    if (const auto* merged = dynamic_cast<const merge::MergedRows*>(view_->rows()))
        return std::make_unique<merge::MergedTimes>(merged->order());
    return std::make_unique<merge::ListedTimes>(listing_->lines().snapshot(), context());
}

merge::TimeContext GoToTimeDialog::context() const
{
    merge::TimeContext c;
    const std::string& path = listing_->lines().path();
    // Without a path there is no file to ask, and the modification time stays unset.
    if (!path.empty())
        c.fileModifiedUtc = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).lastModified().toSecsSinceEpoch();
    c.utcOffsetSeconds = offset_;
    return c;
}

QString GoToTimeDialog::shown(std::int64_t micros) const
{
    return QString::fromStdString(merge::formatLocalTime(micros, offset_));
}

void GoToTimeDialog::showSpan()
{
    // Forgotten first, so that an emptied list or one without times leaves no old span behind.
    span_.reset();
    spanStale_ = false;
    std::optional<merge::TimedLine> first;
    std::optional<merge::TimedLine> last;
    if (view_->lineCount() > 0) {
        const std::unique_ptr<merge::TimedLines> lines = times();
        first = merge::firstTimedLine(*lines, kEndReach);
        last = lastTimedLineReadForwards(*lines, kEndReach);
    }
    if (view_->lineCount() == 0) {
        hint_->setText(tr("The list is empty."));
    } else if (first && last) {
        // span_ is set only when a time near the end is known, because times of day and times back
        // are measured from the last line. With only a last time it serves as both ends; with only
        // a first one there is no span, and accept then takes nothing but a full date and time.
        span_ = merge::TimeSpan {first->micros, last->micros};
        hint_->setText(tr("The log's times run from %1 to %2.").arg(shown(first->micros), shown(last->micros)));
    } else if (last) {
        span_ = merge::TimeSpan {last->micros, last->micros};
        hint_->setText(tr("The log's times run up to %1 (none is near its start).").arg(shown(last->micros)));
    } else if (first) {
        hint_->setText(tr("The log's times run from %1 (none is near its end).").arg(shown(first->micros)));
    } else {
        hint_->setText(tr("No time is recognised near the start or the end of the log."));
    }
    // Set after the span is settled, since the example date comes from it.
    prompt_->setText(tr("First line at or after (09:30, 09:30:15, %1 09:30, -15m):").arg(exampleDate()));
}

QString GoToTimeDialog::exampleDate() const
{
    // The first ten characters are the date, in the same length as the ISO form used when there is
    // no span.
    return span_ ? shown(span_->last).left(10) : QDate::currentDate().toString(Qt::ISODate);
}

void GoToTimeDialog::refuse(const QString& why)
{
    note_->setText(why);
    note_->show();
    field_->selectAll();
    field_->setFocus();
}

void GoToTimeDialog::accept()
{
    // A search still running for an earlier time must not answer for this one.
    search_->cancel();
    if (view_->lineCount() == 0) {
        refuse(tr("The list holds no lines."));
        return;
    }
    if (spanStale_ || view_->rows()->hasSources()) // a merged view's rows change with no signal of the view's
        showSpan();
    // Held in a variable because the view handed to the parser points into its bytes.
    const QByteArray typed = field_->text().toUtf8();
    const std::optional<merge::UserTime> time = merge::parseUserTime(std::string_view(typed.constData(), typed.size()));
    const QString date = exampleDate();
    if (!time) {
        refuse(tr("Type a time of the day of the log's last line (09:30 or 09:30:15), a date and time "
                  "(%1 09:30), or a time back from its last line (-30s, -15m, -2h, -1d).").arg(date));
        return;
    }
    if (!span_ && !std::holds_alternative<merge::WallTime>(*time)) {
        refuse(tr("No time is recognised near the end of the log: type a date and time (%1 09:30).").arg(date));
        return;
    }
    // With no span only a full date and time gets this far, so the zero span stands in for none of
    // the relative forms.
    const std::int64_t micros = merge::resolveUserTime(*time, span_.value_or(merge::TimeSpan {0, 0}), offset_);
    if (!view_->rows()->hasSources()) {
        // Returns before there is a result; the dialog goes on in found.
        look(micros, TimeSearchWay::Binary);
        return;
    }
    // A merged view's times never go backwards, and are its order's keys, in memory.
    const merge::Lookup found = merge::searchAtOrAfter(*times(), micros);
    if (!found.line) {
        refuse(noLineAfter(micros));
        return;
    }
    go(*found.line, micros);
}

QString GoToTimeDialog::noLineAfter(std::int64_t micros) const
{
    return span_ ? tr("No line is at or after %1: the log's last time is %2.").arg(shown(micros), shown(span_->last))
                 : tr("No line is at or after %1.").arg(shown(micros));
}

void GoToTimeDialog::go(std::int64_t line, std::int64_t micros)
{
    // The log has such a line, but the filter may hide it and all that follow, which calls for a
    // message of its own.
    if (!goToListLine(view_, line)) {
        refuse(tr("The filter shows no line at or after %1.").arg(shown(micros)));
        return;
    }
    // The base class's accept closes the dialog; this class's own would start the search over.
    QDialog::accept();
}

void GoToTimeDialog::reject()
{
    // Cancel and Esc both end here, so no search goes on for a closed dialog.
    search_->cancel();
    QDialog::reject();
}

void GoToTimeDialog::look(std::int64_t micros, TimeSearchWay way)
{
    // Stored before the search starts, as the handlers of its signals read both.
    way_ = way;
    micros_ = micros;
    if (way == TimeSearchWay::FromStart) {
        note_->setText(tr("The log's times do not run in order: reading it for the first line at or after %1…").arg(shown(micros)));
        note_->show();
    }
    search_->start({micros}, context(), way);
}

void GoToTimeDialog::found(const TimesFound& result)
{
    // An error comes first, since the lines of a failed read mean nothing.
    if (!result.error.isEmpty()) {
        refuse(tr("The log could not be read: %1").arg(result.error));
        return;
    }
    const std::optional<std::int64_t> line = result.lines.empty() ? std::nullopt : result.lines.front();
    // A binary search relies on times in order, so its line is dropped, found or not, when they
    // are not. The second search reads from the start and is not tested here again, so there is at
    // most one repeat.
    if (way_ == TimeSearchWay::Binary && result.outOfOrder) {
        look(micros_, TimeSearchWay::FromStart);
        return;
    }
    if (!line) {
        refuse(way_ == TimeSearchWay::FromStart
                   ? tr("The log's times do not run in order, and no line is at or after %1.").arg(shown(micros_))
                   : noLineAfter(micros_));
        return;
    }
    go(*line, micros_);
}

QAction* addGoToTimeAction(QMenu* edit, std::function<LogView*()> view, std::function<follow::Listing*()> listing)
{
    QAction* action = edit->addAction(LogView::tr("Go to time…"), edit, [view = std::move(view), listing = std::move(listing)] {
        LogView* list = view();
        // With no list to act on, the action does nothing.
        if (!list)
            return;
        desktop::guarded(list->window(), [list, &listing] {
            GoToTimeDialog dialog(list, listing());
            // The keyboard goes to the list only after a jump; a cancelled dialog asks for no
            // focus.
            if (dialog.exec() == QDialog::Accepted)
                list->setFocus();
        });
    });
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace tools
