#pragma once
#include "LinePainter.h"

#include <QWidget>
#include <vector>

namespace follow {
class Listing;
}

namespace textlist {

class LogView;

// The line-number gutter: a strip left of the list's lines that shows each visible line's
// number in the file, repainted whenever the list paints. Owned by the view it numbers; while
// hidden the list keeps no room for it.
class LineGutter : public QWidget {
    Q_OBJECT
public:
    // listing: the tab's own, which tells whether the numbers are known yet; it outlives the gutter.
    LineGutter(LogView* view, follow::Listing* listing);

    void setShown(bool shown);
    bool isShown() const { return shown_; }
    // The width the numbers of the listed lines need, in pixels.
    int neededWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    LogView* view_;
    follow::Listing* listing_;
    bool shown_ = false;
    std::int64_t firstRow_ = 0;
    std::int64_t lastRow_ = -1;
    std::vector<LineTop> tops_; // where wrapped lines started at the list's last paint
};

} // namespace textlist
