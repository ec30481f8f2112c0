#include "LogTabs.h"

#include "textlist/LogView.h"

#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace core {

namespace {
// Marks the title of a tab whose log received lines while it was not shown.
const QString kUnseenMark = QStringLiteral("\u25CF ");
}

LogTabs::LogTabs(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)), stack_(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stack_);
    bar_->setDocumentMode(true);
    bar_->setExpanding(false);
    bar_->setElideMode(Qt::ElideMiddle);
    bar_->setUsesScrollButtons(true);
    bar_->setTabsClosable(true);
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->hide();
    bar_->installEventFilter(this);
    connect(bar_, &QTabBar::currentChanged, this, &LogTabs::barIndexChanged);
    connect(bar_, &QTabBar::tabCloseRequested, this, &LogTabs::closeRequested);
}

LogTabs::~LogTabs()
{
    // A merged view hears its lists go as they are deleted here, and would tell the window,
    // which is being destroyed too: it tells no one now.
    for (const auto* tabs : {&tabs_, &closed_})
        for (const auto& tab : *tabs)
            if (tab->merged)
                tab->merged->blockSignals(true);
    // The lists are the stack's children and go with it; the tabs' states go after them.
    delete stack_;
}

LogTab& LogTabs::insert(int index)
{
    if (index < 0 || index > count())
        index = count();
    auto tab = std::make_unique<LogTab>();
    auto* view = new textlist::LogView(&tab->rows);
    tab->view = view;
    LogTab& added = *tab;
    tabs_.insert(tabs_.begin() + index, std::move(tab));
    names_.insert(names_.begin() + index, QString());
    stack_->insertWidget(index, view);
    if (current_ < 0) {
        current_ = 0;
    } else if (index <= current_) {
        ++current_;
    }
    {
        const QSignalBlocker quiet(bar_);
        bar_->insertTab(index, QString());
        bar_->setCurrentIndex(current_);
    }
    stack_->setCurrentIndex(current_);
    showBarWhenSeveral();
    return added;
}

void LogTabs::setAboveLists(QWidget* strip)
{
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, strip);
}

void LogTabs::showBarWhenSeveral()
{
    bar_->setVisible(count() > 1);
    layout()->activate(); // the list takes its new height now, not at the next event
}

void LogTabs::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    std::unique_ptr<LogTab> tab = std::move(tabs_[static_cast<std::size_t>(index)]);
    tabs_.erase(tabs_.begin() + index);
    names_.erase(names_.begin() + index);
    stack_->removeWidget(tab->view);
    tab->view->hide();
    tab->log.listing.cancelListing();
    // Deleted once the event that closed it is handled: it may have come from the tab itself.
    closed_.push_back(std::move(tab));
    QTimer::singleShot(0, this, &LogTabs::deleteClosed);

    const int wasCurrent = current_;
    if (index < current_ || (index == current_ && current_ == count()))
        --current_;
    {
        const QSignalBlocker quiet(bar_);
        bar_->removeTab(index);
        if (current_ >= 0)
            bar_->setCurrentIndex(current_);
    }
    showBarWhenSeveral();
    if (current_ >= 0) {
        stack_->setCurrentIndex(current_);
        if (index == wasCurrent)
            emit currentChanged(current_);
    }
}

int LogTabs::indexOf(const LogTab* tab) const
{
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == tab)
            return static_cast<int>(i);
    return -1;
}

std::vector<LogTab*> LogTabs::all() const
{
    std::vector<LogTab*> open;
    for (const auto& tab : tabs_)
        open.push_back(tab.get());
    return open;
}

void LogTabs::setCurrent(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    bar_->setCurrentIndex(index); // emits, and barIndexChanged does the rest
    if (current_ != index)
        barIndexChanged(index); // the bar was hidden and kept quiet
}

void LogTabs::step(int by)
{
    if (count() > 1)
        setCurrent(((current_ + by) % count() + count()) % count());
}

void LogTabs::barIndexChanged(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    stack_->setCurrentIndex(index);
    emit currentChanged(index);
}

void LogTabs::setTitle(int index, const QString& name, const QString& tooltip)
{
    if (index < 0 || index >= count())
        return;
    names_[static_cast<std::size_t>(index)] = name;
    const QString shown = at(index).unseenLines ? kUnseenMark + name : name;
    if (bar_->tabText(index) != shown)
        bar_->setTabText(index, shown);
    bar_->setTabToolTip(index, tooltip);
}

QString LogTabs::title(int index) const
{
    return bar_->tabText(index);
}

bool LogTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = bar_->tabAt(mouse->position().toPoint());
        if (mouse->button() == Qt::MiddleButton && index >= 0) {
            emit closeRequested(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LogTabs::deleteClosed()
{
    for (const std::unique_ptr<LogTab>& tab : closed_)
        delete tab->view;
    closed_.clear();
}

} // namespace core
