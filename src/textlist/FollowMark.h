#pragma once
#include <QObject>

class QAbstractScrollArea;
class QAction;
class QMenu;
class QToolButton;

namespace textlist {

class LogView;

// Whether new lines bring the list's end into view. With "keep the end in view" on, every
// step that adds lines does. With it off, only a list whose end was in view before the lines
// came follows them; one the user scrolled away from stays put and shows a "New lines below ↓"
// mark at its bottom, and going to the end (the mark, Ctrl+End, the scroll bar) follows again.
class FollowMark : public QObject {
    Q_OBJECT
public:
    explicit FollowMark(QAbstractScrollArea* view);

    void setKeepEnd(bool on);
    bool keepsEnd() const { return keepEnd_; }
    // Lines were added and the scroll range grown: true when the view is to go to the end;
    // otherwise the mark shows.
    bool followAppended();
    bool markShown() const;
    // The view moved without the bar saying all (wrapped rows of the last line above the
    // view keep the bar at its end): whether the end is in view now.
    void noteMoved(bool atEnd);
    QToolButton* mark() const { return mark_; }

signals:
    // The mark was clicked, or keeping the end in view was turned on.
    void goToEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void refreshInk();
    void showMark(bool on);

    QAbstractScrollArea* view_;
    QObject* viewport_ = nullptr; // the view's viewport, whose resizes place the mark
    QToolButton* mark_;
    bool keepEnd_ = true;
    // The end was in view at the last move of the view (a growing range alone is no move).
    bool atEnd_ = true;
};


} // namespace textlist
